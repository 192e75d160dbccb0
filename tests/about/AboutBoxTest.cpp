// The About box, offscreen, with real mouse and key events: its build, the
// texts it shows, what closes it and what does not, and its placement at
// every showing.

#include "common/FakeDialogs.h"
#include "common/LayoutRules.h"
#include "platform/VersionInfo.h"
#include "units/FrmAbout.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"

#include <QFileInfo>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

namespace {

using test::FakeScreen;
using test::LayoutFaults;
using test::NamedControl;

// Shows the box modally and, once its modal loop runs, does `act`. When `act`
// left the box open, the test ends the loop itself with Ok; so the result is
// Cancel only when the box closed itself.
ModalResult ShowAndDo(TFormAbout& box, const std::function<void()>& act) {
    QMetaObject::invokeMethod(
        &box,
        [&box, act] {
            act();
            if (box.IsShownModal() && box.GetModalResult() == ModalResult::None)
                box.SetModalResult(ModalResult::Ok);
        },
        Qt::QueuedConnection);
    return box.ShowModal();
}

// The box, counting the keys that reach its key handling.
class KeyCountingBox : public TFormAbout {
public:
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override {
        ++heard;
        TFormAbout::FormKeyDown(key, modifiers);
    }
    int heard = 0;
};

std::vector<std::string> Texts(const std::array<Label*, 10>& labels) {
    std::vector<std::string> texts;
    for (const Label* label : labels)
        texts.push_back(label->Text());
    return texts;
}

} // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ReadVersionInfo(KESTRUM_FIXTURE_WITH_TABLE); }

    void readVersionInfo_runningExecutable_readsItsOwnTable() {
        ReadVersionInfo();
        const std::vector<std::string>& values = VersionValues();
        QCOMPARE(values[7], std::string("Kestrum"));              // ProductName
        QCOMPARE(values[6], std::string("about_box_test"));       // OriginalFileName
        QCOMPARE(values[3], std::string("about_box_test"));       // InternalName
        QCOMPARE(values[2], std::string(KESTRUM_EXPECT_VERSION)); // FileVersion
    }

    void readVersionInfo_fileWithoutTable_everyLabelReadsUnknown() {
        ReadVersionInfo(KESTRUM_FIXTURE_WITHOUT_TABLE);
        TFormAbout box;
        QCOMPARE(Texts(box.ValueLabels()), std::vector<std::string>(10, "Unknown"));
    }

    // The box keeps the rules of a layout, at the places its design gives.
    void build_keepsTheDesignedLayout() {
        TFormAbout box;
        QCOMPARE(box.BorderStyle(), FormBorder::None);
        QCOMPARE(box.ClientWidth(), about_box::kClientWidth);
        QCOMPARE(box.ClientHeight(), about_box::kClientHeight);
        QCOMPARE(box.Color(), QColor(Qt::black));
        QVERIFY(box.isHidden());

        QCOMPARE(box.Panel1->geometry(), box.rect()); // the panel fills the box
        QCOMPARE(box.Panel1->BevelOuter(), Bevel::Lowered);
        QCOMPARE(box.Panel1->BevelInner(), Bevel::Raised);

        const QRect logo = box.ImageLogo->geometry();
        QCOMPARE(logo.topLeft(), QPoint(about_box::kLogoLeft, about_box::kLogoTop));
        box.show();
        QCOMPARE(box.ImageLogo->geometry(), logo); // the picture drawn at the showing fits it
        QCOMPARE(box.ImageLogo->Picture().size(), logo.size());
        QVERIFY(box.ImageLogo->Transparent());
        QVERIFY(box.ImageLogo->Picture().colorCount() <= 16);

        const std::vector<std::string> captions{
            "Company",    "File Description", "File version", "Internal name",   "Copyright",
            "Trademarks", "Original name",    "Product name", "Product version", "Comments"};
        QCOMPARE(Texts(box.CaptionLabels()), captions);
        std::vector<NamedControl> controls{{"logo", box.ImageLogo}};
        for (int row = 0; row < 10; ++row) {
            Label* caption = box.CaptionLabels()[row];
            Label* value = box.ValueLabels()[row];
            for (Label* label : {caption, value}) {
                QCOMPARE(label->Top(), about_box::kFirstRowTop + about_box::kRowPitch * row);
                QCOMPARE(label->Height(), about_box::kLabelHeight);
                QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
                QVERIFY(label->AutoSize());
            }
            QCOMPARE(caption->Left(), about_box::kCaptionLeft);
            QVERIFY2(caption->Left() + caption->Width() < value->Left(),
                     "a caption runs into its value");
            QCOMPARE(value->Left(), about_box::kValueLeft);
            controls.push_back({caption->Text(), caption});
            controls.push_back({caption->Text() + " value", value});
        }
        const std::string faults = LayoutFaults(box, controls);
        QVERIFY2(faults.empty(), faults.c_str());
        QCOMPARE(box.CaptionLabels()[0], box.StaticText1);
        QCOMPARE(box.ValueLabels()[4], box.StaticTextLegalCopyRight);
    }

    void logo_backgroundColourIsNotDrawn() {
        TFormAbout box;
        box.show();
        const QImage& picture = box.ImageLogo->Picture();
        const QRgb background = picture.pixel(0, 239);
        QCOMPARE(picture.pixel(319, 0), background); // the corners are all background
        box.SetColor(Qt::blue);
        const QImage onBlue = box.grab().toImage();
        QCOMPARE(QColor(onBlue.pixel(16, 24)), QColor(Qt::blue)); // the box shows through
        bool drawnSomething = false;
        for (int y = 0; y < 240 && !drawnSomething; y += 4)
            for (int x = 0; x < 320 && !drawnSomething; x += 4)
                drawnSomething = picture.pixel(x, y) != background;
        QVERIFY(drawnSomething);
    }

    // The picture raises its own click: a left press and release on it. A
    // release elsewhere, or another button, is no click.
    void imageControl_clickIsLeftPressAndReleaseOnIt() {
        QWidget window;
        window.resize(400, 300);
        ImageControl image(&window);
        image.SetBounds(10, 10, 100, 80);
        int clicks = 0;
        image.OnClick = [&] { ++clicks; };
        window.show();
        QTest::mouseClick(&image, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(clicks, 1);
        QTest::mouseClick(&image, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(clicks, 1);
        QTest::mousePress(&image, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseRelease(&image, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        QCOMPARE(clicks, 1);
    }

    void values_showTheTableOfTheFileReadAtStartUp() {
        TFormAbout box;
        const std::vector<std::string> values = Texts(box.ValueLabels());
        QCOMPARE(values, VersionValues());
        QCOMPARE(values[7], std::string(KESTRUM_EXPECT_PRODUCT));
        QCOMPARE(values[1], std::string(KESTRUM_EXPECT_DESCRIPTION));
    }

    // Values are shown as they stand: an "&" in one marks no letter.
    void valueWithAmpersand_shownAsItStands() {
        ReadVersionInfo(KESTRUM_FIXTURE_OTHER_CASE);
        TFormAbout box;
        QCOMPARE(box.StaticTextInternalName->text(), QString("R&D inner"));
        QCOMPARE(box.StaticTextCompanyName->text(), QString("Upper Case Synths"));
        QCOMPARE(box.StaticTextProductName->text(), QString("Unknown"));
    }

    // A value longer than the room to its right keeps one line and runs on to
    // the window's edge, where the window cuts it off.
    void longValue_growsOnOneLineAndIsCutAtTheEdge() {
        ReadVersionInfo(KESTRUM_FIXTURE_WITH_TABLE);
        TFormAbout box;
        Label* comments = box.StaticTextComments;
        const std::string longText(300, 'W');
        comments->SetText(longText);
        QVERIFY(comments->Left() + comments->Width() > box.ClientWidth());
        QCOMPARE(comments->Height(), 17);
        QVERIFY(!comments->wordWrap());
    }

    void clicks_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("closes");
        const QStringList targets{"window", "panel", "logo", "caption", "value"};
        for (const QString& target : targets) {
            QTest::newRow(qPrintable("left on " + target))
                << target << int(Qt::LeftButton) << false << true;
            QTest::newRow(qPrintable("right on " + target))
                << target << int(Qt::RightButton) << false << false;
        }
        QTest::newRow("double click on logo")
            << QString("logo") << int(Qt::LeftButton) << true << true;
        QTest::newRow("middle on panel")
            << QString("panel") << int(Qt::MiddleButton) << false << false;
    }

    void clicks() {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(bool, twice);
        QFETCH(bool, closes);
        FakeScreen screen(1920, 1080);
        TFormAbout box;
        QWidget* widget = &box;
        QPoint where(2, 2); // on the outer bevel: the window itself
        if (target == "panel") {
            widget = box.Panel1;
            where = QPoint(200, 268); // under the logo, left of the labels
        } else if (target == "logo") {
            widget = box.ImageLogo;
            where = QPoint(1, 1); // a corner, in the transparent background
        } else if (target == "caption") {
            widget = box.StaticText5;
            where = QPoint(3, 8);
        } else if (target == "value") {
            widget = box.StaticTextComments;
            where = QPoint(3, 8);
        }
        const auto mouse = Qt::MouseButton(button);
        const ModalResult result = ShowAndDo(box, [&] {
            QTest::mouseClick(widget, mouse, Qt::NoModifier, where);
            if (twice) { // what a double click brings after its first click
                QTest::mouseDClick(widget, mouse, Qt::NoModifier, where);
                QTest::mouseRelease(widget, mouse, Qt::NoModifier, where);
            }
        });
        QCOMPARE(result, closes ? ModalResult::Cancel : ModalResult::Ok);
        QVERIFY(box.isHidden());
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        for (const auto& [name, modifier] :
             {std::pair{"Shift", Qt::ShiftModifier}, std::pair{"Ctrl", Qt::ControlModifier},
              std::pair{"Alt", Qt::AltModifier}}) {
            QTest::newRow(qPrintable(QString(name) + "+Esc"))
                << int(Qt::Key_Escape) << int(modifier) << false;
            QTest::newRow(qPrintable(QString(name) + "+Enter"))
                << int(Qt::Key_Return) << int(modifier) << false;
        }
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
        QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
        QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << false;
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        FakeScreen screen(1920, 1080);
        KeyCountingBox box;
        const ModalResult result = ShowAndDo(
            box, [&] { QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
        QCOMPARE(result, closes ? ModalResult::Cancel : ModalResult::Ok);
        if (closes)
            QCOMPARE(box.heard, 1);
    }

    // Each showing centres the box on the screen as it is then, and shows the
    // texts read at start-up even when the executable's table has changed since.
    void secondOpening_sameTextsCentredAgain() {
        FakeScreen screen(1920, 1080);
        TFormAbout box;
        const std::vector<std::string> texts = Texts(box.ValueLabels());

        QPoint firstPlace;
        ShowAndDo(box, [&] {
            firstPlace = QPoint(box.Left(), box.Top());
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QCOMPARE(firstPlace, QPoint((1920 - box.Width()) / 2, (1080 - box.Height()) / 2));

        box.move(5, 7);
        screen.SetSize(1024, 768);
        ReadVersionInfo(KESTRUM_FIXTURE_OTHER_CASE);
        QPoint secondPlace;
        std::vector<std::string> secondTexts;
        const ModalResult second = ShowAndDo(box, [&] {
            secondPlace = QPoint(box.Left(), box.Top());
            secondTexts = Texts(box.ValueLabels());
            QTest::mouseClick(box.ImageLogo, Qt::LeftButton, Qt::NoModifier, QPoint(160, 120));
        });
        QCOMPARE(second, ModalResult::Cancel);
        QCOMPARE(secondPlace, QPoint((1024 - box.Width()) / 2, (768 - box.Height()) / 2));
        QCOMPARE(secondTexts, texts);
    }

    void screenSmallerThanTheBox_placedAtTheTopLeftCorner() {
        FakeScreen screen(600, 200);
        TFormAbout box;
        QPoint place(-1, -1);
        ShowAndDo(box, [&] { place = QPoint(box.Left(), box.Top()); });
        QCOMPARE(place, QPoint(0, 0));
    }

    // The main window shows the box through ShowModal; tests of the main window
    // answer it through the seam, which still centres the box first.
    void modalAnswerSeam_answersWithoutALoopAfterCentring() {
        FakeScreen screen(1000, 500);
        TFormAbout box;
        QPoint place;
        const test::StandInAnswer<TFormAbout> answer([&](TFormAbout& shown) {
            place = QPoint(shown.Left(), shown.Top());
            return ModalResult::Cancel;
        });
        QCOMPARE(box.ShowModal(), ModalResult::Cancel);
        QCOMPARE(place, QPoint((1000 - box.Width()) / 2, (500 - box.Height()) / 2));
    }
};

} // namespace kestrum

QTEST_MAIN(kestrum::AboutBoxTest)
#include "AboutBoxTest.moc"
