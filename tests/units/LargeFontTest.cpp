// The windows with a large desktop font (fonts at 192 dots per inch, the
// layout in pixels as designed): every caption shows whole, no caption runs
// into its neighbour, and the browser's rows are as tall as their text.

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "widgets/FileListBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/SpeedButton.h"

using namespace kestrum;
using namespace kestrum::test;

class LargeFontTest : public WindowTestBase {
    Q_OBJECT

public:
    LargeFontTest() : WindowTestBase({.screen = true}) {}

private slots:
    void fontIsLarge() { QVERIFY(QFontMetrics(DefaultFont()).height() >= 20); }

    void mainWindow_everyButtonShowsItsWholeCaptionAndNoneCoversAnother() {
        TFormMain& form = ws->Open();
        for (const SpeedButton* button :
             {form.SpeedButton2, form.SpeedButtonOptions, form.SpeedButtonAbout,
              form.SpeedButtonExit, form.SpeedButtonConvertPatch210,
              form.SpeedButtonConvertpatch301, form.SpeedButtonConvertAll210,
              form.SpeedButtonCreateList})
            QVERIFY2(button->Width() >= button->ContentWidth(), button->Caption().c_str());
        QVERIFY(form.SpeedButtonAbout->Width() > 64); // the designed width is too small
        QVERIFY(form.SpeedButtonOptions->Left() >=
                form.SpeedButton2->Left() + form.SpeedButton2->Width());
        QCOMPARE(form.SpeedButtonExit->Left() + form.SpeedButtonExit->Width(),
                 form.PanelTop->Width());
    }

    void fileList_rowsAreAsTallAsTheirText() {
        ws->Put("start/A.pch", OldPatch());
        ws->Put("start/B.pch", OldPatch());
        TFormMain& form = ws->Open();
        const QRect first = form.FileListBox->visualRect(form.FileListBox->model()->index(0, 0));
        const QRect second = form.FileListBox->visualRect(form.FileListBox->model()->index(1, 0));
        QVERIFY(first.height() >= form.FileListBox->fontMetrics().height());
        QVERIFY(second.top() > first.bottom());
    }

    void aboutBox_captionsClearTheirValues() {
        TFormAbout box;
        const std::array<Label*, 10> captions = box.CaptionLabels();
        const std::array<Label*, 10> values = box.ValueLabels();
        for (std::size_t row = 0; row < captions.size(); ++row)
            QVERIFY2(captions[row]->Left() + captions[row]->Width() < values[row]->Left(),
                     captions[row]->Text().c_str());
    }
};

int main(int argc, char** argv) {
    // Fonts are set in points, so they grow with the dots per inch; without
    // scaling the pixel layout stays as designed.
    qputenv("QT_FONT_DPI", "192");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    LargeFontTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LargeFontTest.moc"
