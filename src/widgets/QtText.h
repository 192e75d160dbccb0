#pragma once
// The program's text is 8-bit (std::string, file names as the system gives
// them); Qt's is QString. These are the only crossings: file names and our
// own text in the system's encoding, a patch's own text (labels, names,
// notes) as FromPatchText reads it.

#include "support/Utf8Text.h"

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace kestrum {

inline QString ToQt(const std::string& text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Text from inside a patch (a name, a label, the notes, a version): UTF-8 when
// it is valid UTF-8, else Windows-1252, as the editor writes it.
inline QString FromPatchText(std::string_view bytes) {
    const std::string utf8 = Utf8FromWindows1252(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQt(const QString& text) {
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace kestrum
