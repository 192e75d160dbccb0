// What a screen reader learns of each window through QAccessible: every
// control is in the window's accessible tree, with a role of its own, a name
// (its caption without "&", or what it is) and a description (its hint, or
// what it does).

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/FilterComboBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/ProgressStrip.h"
#include "widgets/SpeedButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <map>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// The interfaces of a window's accessible tree, by the objects they present.
void CollectTree(QAccessibleInterface* node, std::map<QObject*, QAccessibleInterface*>& found) {
    if (node == nullptr)
        return;
    if (node->object() != nullptr)
        found[node->object()] = node;
    for (int i = 0; i < node->childCount(); ++i)
        CollectTree(node->child(i), found);
}

// The controls of a window: what is placed on the window itself or on one of
// its panels; panels only hold and arrange them.
std::vector<QWidget*> Controls(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        const bool placed = parent == &window || dynamic_cast<Panel*>(parent) != nullptr;
        if (placed && dynamic_cast<Panel*>(widget) == nullptr)
            controls.push_back(widget);
    }
    return controls;
}

QString Describe(QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(widget->metaObject()->className(),
             widget->objectName().isEmpty()
                 ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name)
                 : widget->objectName());
}

// Every control is reachable from the window, announced with a role other
// than the nameless "client", has a name, and (static text aside) a description.
void CheckEveryControl(QWidget& window, int expectedControls) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root != nullptr);
    QCOMPARE(root->role(), QAccessible::Window);
    QVERIFY(!root->text(QAccessible::Name).isEmpty());
    std::map<QObject*, QAccessibleInterface*> tree;
    CollectTree(root, tree);

    const std::vector<QWidget*> controls = Controls(window);
    QCOMPARE(static_cast<int>(controls.size()), expectedControls);
    for (QWidget* control : controls) {
        const auto found = tree.find(control);
        QVERIFY2(found != tree.end(), qPrintable(Describe(control) + " is not in the tree"));
        QAccessibleInterface* node = found->second;
        QVERIFY2(node->role() != QAccessible::Client && node->role() != QAccessible::NoRole,
                 qPrintable(Describe(control) + " has no role"));
        QVERIFY2(!node->text(QAccessible::Name).isEmpty(),
                 qPrintable(Describe(control) + " has no name"));
        if (node->role() != QAccessible::StaticText)
            QVERIFY2(!node->text(QAccessible::Description).isEmpty(),
                     qPrintable(Describe(control) + " has no description"));
    }
}

struct Announced {
    QAccessible::Role role;
    QString name;
    QString description;
};

Announced AnnouncedFor(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return {node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description)};
}

} // namespace

class AccessibilityTest : public WindowTestBase {
    Q_OBJECT

private slots:
    void everyControlOfEachWindow_hasRoleNameAndDescription();
    void buttons_namedByCaptionWithoutAmpersand_describedByHint();
    void boxesAndLists_namedByLabelOrByWhatTheyAre();
    void pressAction_clicksTheButton_andNamesItsAltKey();
    void everyObjectOfTheMainWindow_hasAName_evenWhenEmpty();
};

void AccessibilityTest::everyControlOfEachWindow_hasRoleNameAndDescription() {
    ws->Open();
    Windows& windows = *ws->windows;
    // Main: 9 buttons, drive and filter boxes, 2 lists, 2 splitters, 2 edit boxes, 1 label,
    // the details, the progress of "Convert all", the line of the last command, the find pane.
    CheckEveryControl(windows.main, 22);
    // About: the logo and 20 labels.
    CheckEveryControl(windows.about, 21);
    // Editor location: 3 buttons, the label and the edit box.
    CheckEveryControl(windows.params, 5);
}

void AccessibilityTest::buttons_namedByCaptionWithoutAmpersand_describedByHint() {
    TFormMain& form = ws->Open();
    int buttons = 0;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        auto* button = dynamic_cast<SpeedButton*>(widget);
        if (button == nullptr)
            continue;
        ++buttons;
        const Announced seen = AnnouncedFor(button);
        QCOMPARE(seen.role, QAccessible::Button);
        QCOMPARE(seen.name.toStdString(), Label::ShownText(button->Caption()));
        QCOMPARE(seen.description.toStdString(), button->Hint());
    }
    // The top bar's and the commands', Stop and Undo under the commands, and the
    // find pane's own among them.
    QCOMPARE(buttons, 13);
    QCOMPARE(AnnouncedFor(form.SpeedButtonConvertpatch301).name,
             QStringLiteral("Convert patch to 301"));
    QCOMPARE(AnnouncedFor(form.SpeedButtonConvertpatch301).description,
             QStringLiteral("convert the patch to 210, then open it in the 301 editor"));

    // A caption that changes renames the button.
    form.SpeedButtonExit->SetCaption("Q&uit && go");
    QCOMPARE(AnnouncedFor(form.SpeedButtonExit).name, QStringLiteral("Quit & go"));

    TFormClaviaParams& params = ws->windows->params;
    QCOMPARE(AnnouncedFor(params.SpeedButtonOk).name, QStringLiteral("Ok"));
    QCOMPARE(AnnouncedFor(params.SpeedButtonCancel).name, QStringLiteral("Cancel"));
    QCOMPARE(AnnouncedFor(params.SpeedButton1).name, QStringLiteral("Browse ..."));
}

void AccessibilityTest::boxesAndLists_namedByLabelOrByWhatTheyAre() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));

    const Announced version = AnnouncedFor(form.EditVersion);
    QCOMPARE(version.role, QAccessible::EditableText);
    QCOMPARE(version.name, QStringLiteral("Version"));

    // The file-name box is described by its hint, the current file.
    const Announced fileName = AnnouncedFor(form.EditFileName);
    QCOMPARE(fileName.name, QStringLiteral("File name"));
    QCOMPARE(fileName.description.toStdString(), form.CurrentFile());

    QCOMPARE(AnnouncedFor(form.FileListBox).role, QAccessible::List);
    QCOMPARE(AnnouncedFor(form.FileListBox).name, QStringLiteral("Files"));
    QCOMPARE(AnnouncedFor(form.DirectoryListBox).name, QStringLiteral("Directories"));
    // On Linux Qt names a combo box by its entry; what it is for is its description.
    QCOMPARE(AnnouncedFor(form.DriveComboBox).role, QAccessible::ComboBox);
    QCOMPARE(AnnouncedFor(form.DriveComboBox).description,
             QStringLiteral("The drive whose directories are listed"));
    QCOMPARE(AnnouncedFor(form.FilterComboBox).description,
             QStringLiteral("Which files the file list shows"));

    TFormClaviaParams& params = ws->windows->params;
    QCOMPARE(AnnouncedFor(params.EditExeName).name,
             QStringLiteral("Location of Nord Modular Editor"));
    QCOMPARE(AnnouncedFor(ws->windows->about.ImageLogo).role, QAccessible::Graphic);
}

void AccessibilityTest::pressAction_clicksTheButton_andNamesItsAltKey() {
    TFormMain& form = ws->Open();
    bool opened = false;
    const StandInAnswer<TFormClaviaParams> answer([&](TFormClaviaParams&) {
        opened = true;
        return ModalResult::Cancel;
    });
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(form.SpeedButtonOptions)->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QStringLiteral("Alt+O")});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(opened);

    // A disabled button is not pressed.
    opened = false;
    form.SpeedButtonOptions->SetEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!opened);
}

// Not only the controls: the parts inside them that a screen reader announces
// (scroll bars, the split pane and its handles, the lines of the progress) have
// a name too, whether a patch is shown or not. Plain containers (panes and
// client areas without a name) are passed over by screen readers and are left
// out, as is what is hidden (it is named below where it matters).
void AccessibilityTest::everyObjectOfTheMainWindow_hasAName_evenWhenEmpty() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    const auto nameless = [&form] {
        std::map<QObject*, QAccessibleInterface*> tree;
        CollectTree(QAccessible::queryAccessibleInterface(&form), tree);
        QStringList found;
        for (const auto& [object, node] : tree) {
            const bool container =
                node->role() == QAccessible::Pane || node->role() == QAccessible::Client;
            if (container || node->state().invisible)
                continue;
            if (node->text(QAccessible::Name).isEmpty())
                found << QStringLiteral("%1 (role %2)")
                             .arg(object->metaObject()->className())
                             .arg(int(node->role()));
        }
        return found.join(QStringLiteral(", "));
    };
    QCOMPARE(nameless(), QString());
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QTRY_VERIFY(!form.DetailsView->Reading());
    QCOMPARE(nameless(), QString());

    // Named whether shown or not.
    QCOMPARE(AnnouncedFor(form.ConvertAllProgress->ResultLine).name,
             QStringLiteral("No result yet"));
    QCOMPARE(AnnouncedFor(form.FileListBox->verticalScrollBar()).name,
             QStringLiteral("Files up and down"));
    QCOMPARE(AnnouncedFor(form.DirectoryListBox->horizontalScrollBar()).name,
             QStringLiteral("Directories across"));
    QSplitter* split = form.DetailsView->Split();
    QCOMPARE(AnnouncedFor(split).name, QStringLiteral("Details and map"));
    for (int i = 0; i < split->count(); ++i)
        QVERIFY(!AnnouncedFor(split->handle(i)).name.isEmpty());
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
