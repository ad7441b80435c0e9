#pragma once

#include <QString>

namespace quorvin {

// Plain text of a formatted long text: RTF written by the Windows version, the HTML rich text our
// own editors store, or plain text (returned unchanged).
QString RtfToPlainText(const QString& text);

bool LooksLikeRtf(const QString& text);
bool LooksLikeHtml(const QString& text);

}  // namespace quorvin
