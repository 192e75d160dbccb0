#include "units/FrmAbout.h"

#include "logo/KestrumArt.h"
#include "platform/ProgramPaths.h"
#include "platform/VersionInfo.h"
#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace kestrum {

namespace {

// The version values live for the whole run; the box reads them when it is built.
std::vector<std::string>& Values() {
    static std::vector<std::string> values(VersionKeys().size(), kUnknownVersionValue);
    return values;
}

struct Row {
    const char* caption;
    Label* TFormAbout::*captionLabel;
    Label* TFormAbout::*valueLabel;
};

// The ten rows, top to bottom, in the order of VersionKeys.
constexpr Row kRows[] = {
    {"Company", &TFormAbout::StaticText1, &TFormAbout::StaticTextCompanyName},
    {"File Description", &TFormAbout::StaticText2, &TFormAbout::StaticTextFileDescription},
    {"File version", &TFormAbout::StaticText3, &TFormAbout::StaticTextFileVersion},
    {"Internal name", &TFormAbout::StaticText4, &TFormAbout::StaticTextInternalName},
    {"Copyright", &TFormAbout::StaticText5, &TFormAbout::StaticTextLegalCopyRight},
    {"Trademarks", &TFormAbout::StaticText6, &TFormAbout::StaticTextLegalTradeMarks},
    {"Original name", &TFormAbout::StaticText7, &TFormAbout::StaticTextOriginalFileName},
    {"Product name", &TFormAbout::StaticText8, &TFormAbout::StaticTextProductName},
    {"Product version", &TFormAbout::StaticText9, &TFormAbout::StaticTextProductVersion},
    {"Comments", &TFormAbout::StaticText10, &TFormAbout::StaticTextComments},
};

using namespace about_box;

int WidestCaption(const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const Row& row : kRows)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(row.caption)));
    return widest;
}

// The rows were laid out for a narrow 8-point face; the system's sans-serif
// often runs wider, and "File Description" would then run into its value. The
// box takes a condensed face, and then smaller sizes, until the longest caption
// clears the value column.
QFont FittingFont() {
    const int room = kValueLeft - kCaptionLeft - kCaptionGap;
    QFont font = DefaultFont();
    if (WidestCaption(font) <= room)
        return font;
    font.setStretch(QFont::SemiCondensed);
    while (WidestCaption(font) > room && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}

// Where the values start: the designed column, or further right when even the
// smallest face leaves a caption too wide for it (a large desktop font).
int ValueLeft(const QFont& font) {
    return std::max(kValueLeft, kCaptionLeft + WidestCaption(font) + kCaptionGap);
}

// A label takes "&" as the mark of an accelerator letter; a value is shown
// as it stands, so its own "&" is doubled.
std::string AsLiteralLabelText(const std::string& value) {
    std::string text;
    for (char c : value) {
        text += c;
        if (c == '&')
            text += '&';
    }
    return text;
}

} // namespace

const std::vector<std::string>& VersionKeys() {
    static const std::vector<std::string> keys{
        "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyRight",
        "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};
    return keys;
}

const std::vector<std::string>& VersionValues() {
    return Values();
}

void ReadVersionInfo() {
    ReadVersionInfo(CurrentExecutablePath());
}

void ReadVersionInfo(const std::string& executablePath) {
    Values() = ReadVersionStrings(executablePath, VersionKeys());
}

// ImageControl --------------------------------------------------------------

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
    SetAccessibleRole(*this, QAccessible::Graphic);
}

void ImageControl::SetPicture(const QImage& picture) {
    picture_ = picture;
    resize(picture_.size());
    RebuildShown();
}

void ImageControl::SetTransparent(bool transparent) {
    transparent_ = transparent;
    RebuildShown();
}

void ImageControl::RebuildShown() {
    if (!transparent_ || picture_.isNull()) {
        shown_ = picture_;
    } else {
        shown_ = picture_.convertToFormat(QImage::Format_ARGB32);
        const QRgb background = shown_.pixel(0, shown_.height() - 1);
        for (int y = 0; y < shown_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
            for (int x = 0; x < shown_.width(); ++x) {
                if (line[x] == background)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    update();
}

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

void ImageControl::mousePressEvent(QMouseEvent* event) {
    // Taken here, so that the release comes back to the picture too.
    leftPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = leftPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    leftPressed_ = false;
    if (click && OnClick)
        GuardEvent([this] { OnClick(); });
}

// TFormAbout ------------------------------------------------------------------

TFormAbout::TFormAbout(QWidget* parent) : DialogForm(parent) {
    // The box has no title bar; screen readers still name it.
    setAccessibleName(QStringLiteral("About Kestrum"));
    BuildControls();
    FormCreate();
}

void TFormAbout::BuildControls() {
    SetBorderStyle(FormBorder::None);
    SetClientSize(kClientWidth, kClientHeight);
    SetColor(QColor(128, 128, 0)); // the design colour; FormCreate paints it over
    setFont(FittingFont());
    OnClick = [this] { AllClick(); };

    Panel1 = new Panel(this);
    Panel1->SetAlign(Align::Client);
    Panel1->SetBevelOuter(Bevel::Lowered);
    Panel1->SetBevelInner(Bevel::Raised);
    Panel1->OnClick = [this] { AllClick(); };

    ImageLogo = new ImageControl(Panel1);
    ImageLogo->SetBounds(kLogoLeft, kLogoTop, art::kLogoWidth, art::kLogoHeight);
    ImageLogo->SetTransparent(true); // the picture itself comes with the first showing
    ImageLogo->OnClick = [this] { AllClick(); };
    ImageLogo->setAccessibleName(QStringLiteral("Kestrum logo"));
    ImageLogo->setAccessibleDescription(
        QStringLiteral("A kestrel hovering over a patch cable; a click closes the box"));

    int top = kFirstRowTop;
    for (const Row& row : kRows) {
        Label* caption = new Label(row.caption, Panel1);
        Label* value = new Label(Panel1);
        for (Label* label : {caption, value}) {
            label->SetAutoSize(true);
            label->SetFontColor(Qt::yellow);
            label->OnClick = [this] { AllClick(); };
        }
        caption->SetBounds(kCaptionLeft, top, 0, kLabelHeight);
        value->SetBounds(ValueLeft(font()), top, 0, kLabelHeight);
        this->*row.captionLabel = caption;
        this->*row.valueLabel = value;
        top += kRowPitch;
    }
    Realign();
}

void TFormAbout::FormCreate() {
    SetColor(Qt::black);
    const std::vector<std::string>& values = VersionValues();
    const std::array<Label*, 10> labels = ValueLabels();
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i]->SetText(AsLiteralLabelText(values[i]));
}

void TFormAbout::FormShow() {
    PrepareShowing();
    DialogForm::FormShow();
}

// Drawing the logo loads a large bold font, which costs more than the rest of
// the box together; the box is built at start-up but perhaps never shown, so
// the logo waits for the first showing.
void TFormAbout::PrepareShowing() {
    CentreOnScreen();
    if (ImageLogo->Picture().isNull())
        ImageLogo->SetPicture(art::DrawLogo());
}

void TFormAbout::AllClick() {
    Close();
}

void TFormAbout::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    DialogForm::FormKeyDown(key, modifiers);
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
        Close();
}

ModalResult TFormAbout::ShowModal() {
    PrepareShowing();
    return ModalAnswer<TFormAbout>::Current().Answer(*this);
}

std::array<Label*, 10> TFormAbout::CaptionLabels() const {
    std::array<Label*, 10> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = this->*kRows[i].captionLabel;
    return labels;
}

std::array<Label*, 10> TFormAbout::ValueLabels() const {
    std::array<Label*, 10> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = this->*kRows[i].valueLabel;
    return labels;
}

} // namespace kestrum
