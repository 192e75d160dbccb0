#pragma once
// The program's text is 8-bit (std::string, file names as the system gives
// them); Qt's is QString. These are the only crossings: file names and our
// own text in the system's encoding, a patch's own text (labels, names,
// notes) in Latin-1, as the editor writes it.

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace kestrum {

inline QString ToQt(const std::string& text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

inline QString FromPatchText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string FromQt(const QString& text) {
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace kestrum
