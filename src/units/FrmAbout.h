#pragma once
// The About box: our logo beside the ten version strings of the executable.
// The strings are read once per run, at start-up before any window exists; the
// box is built once, hidden, and shown modally again and again with the same
// texts.

#include "widgets/Form.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class Label;
class Panel;

// Unit start-up: reads the running executable's version strings into the value
// list. Values whose key the executable lacks stay "Unknown".
void ReadVersionInfo();
// The same from any executable file, so that tests can feed it other files.
void ReadVersionInfo(const std::string& executablePath);

// The ten keys and their values, in the box's row order (Company first,
// Comments last). Every value is "Unknown" until ReadVersionInfo finds its key.
const std::vector<std::string>& VersionKeys();
const std::vector<std::string>& VersionValues();

// The box as designed, in pixels of its client area: the one place of these
// numbers, for the box and its tests. The rows of captions and values go down
// from the first row's top, a row pitch apart.
namespace about_box {
inline constexpr int kClientWidth = 636;
inline constexpr int kClientHeight = 275;
inline constexpr int kLogoLeft = 16;
inline constexpr int kLogoTop = 24;
inline constexpr int kCaptionLeft = 352;
// The value column; further right only when a caption needs more room.
inline constexpr int kValueLeft = 432;
inline constexpr int kFirstRowTop = 28;
inline constexpr int kRowPitch = 24;
inline constexpr int kLabelHeight = 17;
inline constexpr int kCaptionGap = 4; // between the longest caption and the value column
} // namespace about_box

// A picture control: shows its picture at its top-left corner, sized to the
// picture. When transparent, the picture's background colour (the colour of
// its bottom-left pixel) is not drawn.
class ImageControl : public QWidget {
public:
    explicit ImageControl(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    void SetTransparent(bool transparent);
    bool Transparent() const { return transparent_; }
    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

    // Raised by a click of the left mouse button on the picture.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RebuildShown();

    QImage picture_;
    QImage shown_;
    bool transparent_ = false;
    bool leftPressed_ = false;
};

class TFormAbout : public DialogForm {
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    // Centres the box on the primary screen and shows it modally; the result is
    // Cancel once a click or Esc/Enter has closed it. The logo is drawn at the
    // first showing.
    // A test's stand-in (ModalAnswer) answers it after the centring.
    ModalResult ShowModal();

    // Event handlers.
    void FormCreate();
    void FormShow() override; // centres the box at each showing
    void AllClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;

    // Controls.
    Panel* Panel1 = nullptr;
    ImageControl* ImageLogo = nullptr;
    Label* StaticText1 = nullptr;
    Label* StaticText2 = nullptr;
    Label* StaticText3 = nullptr;
    Label* StaticText4 = nullptr;
    Label* StaticText5 = nullptr;
    Label* StaticText6 = nullptr;
    Label* StaticText7 = nullptr;
    Label* StaticText8 = nullptr;
    Label* StaticText9 = nullptr;
    Label* StaticText10 = nullptr;
    Label* StaticTextCompanyName = nullptr;
    Label* StaticTextFileDescription = nullptr;
    Label* StaticTextFileVersion = nullptr;
    Label* StaticTextInternalName = nullptr;
    Label* StaticTextLegalCopyRight = nullptr;
    Label* StaticTextLegalTradeMarks = nullptr;
    Label* StaticTextOriginalFileName = nullptr;
    Label* StaticTextProductName = nullptr;
    Label* StaticTextProductVersion = nullptr;
    Label* StaticTextComments = nullptr;

    // The caption labels and the value labels, row by row.
    std::array<Label*, 10> CaptionLabels() const;
    std::array<Label*, 10> ValueLabels() const;

private:
    friend class ModalAnswer<TFormAbout>;
    ModalResult RunModalLoop() { return DialogForm::ShowModal(); }
    void BuildControls();
    void PrepareShowing();
};

} // namespace kestrum
