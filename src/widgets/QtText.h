#pragma once
// The program's text is 8-bit (std::string, file names as the system gives
// them); Qt's is QString. These are the only two crossings.

#include <QFile>
#include <QString>
#include <string>

namespace kestrum {

inline QString ToQt(const std::string& text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

inline std::string FromQt(const QString& text) {
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace kestrum
