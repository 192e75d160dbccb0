#pragma once
// What a test sees of the file list's marks on patches that need converting:
// whether a row shows one, and a wait until the rows on screen are looked at.

#include "widgets/FileListBox.h"
#include "widgets/PatchMarks.h"

#include <QThread>
#include <QtTest>
#include <string>

namespace kestrum::test {

inline QVariant RowData(const FileListBox& list, const std::string& name, int role) {
    for (int row = 0; row < list.Count(); ++row) {
        if (list.Item(row) == name)
            return list.model()->index(row, 0).data(role);
    }
    return {};
}

inline bool Marked(const FileListBox& list, const std::string& name) {
    return !RowData(list, name, Qt::DecorationRole).isNull();
}

// Whether the calling thread is one of Qt's pool, where the marks are looked for.
inline bool OnThreadOfThePool() {
    return QThread::currentThread()->objectName() == QLatin1String("Thread (pooled)");
}

// Lays the list out, paints it, and waits until no look at its rows is due.
inline bool MarksSettled(FileListBox& list) {
    list.doItemsLayout();
    return QTest::qWaitFor([&] {
        list.viewport()->repaint();
        return !list.Marks().Busy();
    });
}

// Declared after a fake file system, waits at the end of its scope until the
// list's marks are no longer looked at, so that no thread of the pool reads
// through the fake once it is gone.
class MarksSettleAtEnd {
public:
    explicit MarksSettleAtEnd(FileListBox& list) : list_(list) {}
    ~MarksSettleAtEnd() { MarksSettled(list_); }
    MarksSettleAtEnd(const MarksSettleAtEnd&) = delete;
    MarksSettleAtEnd& operator=(const MarksSettleAtEnd&) = delete;

private:
    FileListBox& list_;
};

} // namespace kestrum::test
