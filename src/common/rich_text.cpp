#include "common/rich_text.h"

#include <QStringDecoder>
#include <QTextDocumentFragment>

#include <vector>

namespace quorvin {

namespace {

// Destinations whose content is not document text.
bool IsIgnoredDestination(const QString& word) {
    // The list is built once, on the first call.
    static const QStringList ignored = {
        QStringLiteral("fonttbl"),  QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
        QStringLiteral("info"),     QStringLiteral("pict"),     QStringLiteral("object"),
        QStringLiteral("header"),   QStringLiteral("footer"),   QStringLiteral("headerl"),
        QStringLiteral("headerr"),  QStringLiteral("footerl"),  QStringLiteral("footerr"),
        QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
        QStringLiteral("rsidtbl"),  QStringLiteral("generator"), QStringLiteral("xmlnstbl"),
        QStringLiteral("themedata"), QStringLiteral("datastore"), QStringLiteral("latentstyles"),
        QStringLiteral("pgdsctbl"), QStringLiteral("filetbl"),  QStringLiteral("revtbl")};
    return ignored.contains(word);
}

class RtfReader {
public:
    explicit RtfReader(const QString& rtf) : in_(rtf) {}

    QString Read() {
        std::vector<State> stack{State{}};
        qsizetype i = 0;
        while (i < in_.size()) {
            const QChar c = in_[i];
            State& st = stack.back();
            if (c == QLatin1Char('{')) {
                stack.push_back(st);
                ++i;
            } else if (c == QLatin1Char('}')) {
                // An unmatched '}' never pops the base state.
                if (stack.size() > 1) stack.pop_back();
                ++i;
            } else if (c == QLatin1Char('\\')) {
                i = ControlWord(i + 1, stack.back());
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                ++i;
            } else {
                Emit(st, c);
                ++i;
            }
        }
        FlushBytes();
        while (out_.endsWith(QLatin1Char('\n'))) out_.chop(1);
        return out_;
    }

private:
    struct State {
        bool skip = false;
        int unicodeSkip = 1;
    };

    void Emit(const State& st, QChar c) {
        if (st.skip) return;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        // Buffered bytes are flushed first, so that decoded bytes and direct characters stay in
        // input order.
        FlushBytes();
        out_ += c;
    }

    void EmitByte(const State& st, char byte) {
        if (st.skip) return;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        // Consecutive \'xx bytes are buffered and decoded together by FlushBytes.
        bytes_ += byte;
    }

    void FlushBytes() {
        if (bytes_.isEmpty()) return;
        out_ += Windows1252(bytes_);
        bytes_.clear();
    }

    // Bytes 0x80–0x9F are looked up in the table; every other byte maps to the code point of the
    // same value.
    static QString Windows1252(const QByteArray& bytes) {
        static const char16_t high[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        QString s;
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            s += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
        }
        return s;
    }

    qsizetype ControlWord(qsizetype i, State& st) {
        if (i >= in_.size()) return i;
        const QChar c = in_[i];
        if (!c.isLetter()) {
            if (c == QLatin1Char('\'')) {
                // Two hex digits must follow. The index moves past them even when parsing fails,
                // so a bad escape is dropped: \'e4 gives byte 0xE4, which maps to U+00E4.
                const bool ok = i + 2 < in_.size();
                bool parsed = false;
                const int value = ok ? in_.mid(i + 1, 2).toInt(&parsed, 16) : 0;
                if (parsed) EmitByte(st, static_cast<char>(value));
                return i + 3;
            }
            if (c == QLatin1Char('*')) {
                // \* marks an ignorable destination. Skip is set on the current group's state and
                // ends with its '}'.
                st.skip = true;
                return i + 1;
            }
            if (c == QLatin1Char('~')) Emit(st, QChar(0x00A0));
            else if (c == QLatin1Char('-')) { /* optional hyphen */ }
            else if (c == QLatin1Char('_')) Emit(st, QChar(0x2011));
            else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) Emit(st, QLatin1Char('\n'));
            else Emit(st, c);  // \\ \{ \}
            return i + 1;
        }
        qsizetype j = i;
        while (j < in_.size() && in_[j].isLetter()) ++j;
        const QString word = in_.mid(i, j - i);
        qsizetype k = j;
        if (k < in_.size() && (in_[k] == QLatin1Char('-') || in_[k].isDigit())) {
            ++k;
            while (k < in_.size() && in_[k].isDigit()) ++k;
        }
        const QString param = in_.mid(j, k - j);
        // One space after a control word is its delimiter and is consumed.
        if (k < in_.size() && in_[k] == QLatin1Char(' ')) ++k;

        if (IsIgnoredDestination(word)) {
            st.skip = true;
        } else if (word == QLatin1String("par") || word == QLatin1String("line") ||
                   word == QLatin1String("sect") || word == QLatin1String("page")) {
            Emit(st, QLatin1Char('\n'));
        } else if (word == QLatin1String("tab")) {
            Emit(st, QLatin1Char('\t'));
        } else if (word == QLatin1String("cell")) {
            Emit(st, QLatin1Char('\t'));
        } else if (word == QLatin1String("row")) {
            Emit(st, QLatin1Char('\n'));
        } else if (word == QLatin1String("uc")) {
            st.unicodeSkip = param.toInt();
        } else if (word == QLatin1String("u")) {
            int code = param.toInt();
            if (code < 0) code += 65536;
            Emit(st, QChar(static_cast<char16_t>(code)));
            pendingSkip_ = st.skip ? 0 : st.unicodeSkip;
        } else if (word == QLatin1String("emdash")) {
            Emit(st, QChar(0x2014));
        } else if (word == QLatin1String("endash")) {
            Emit(st, QChar(0x2013));
        } else if (word == QLatin1String("bullet")) {
            Emit(st, QChar(0x2022));
        } else if (word == QLatin1String("lquote")) {
            Emit(st, QChar(0x2018));
        } else if (word == QLatin1String("rquote")) {
            Emit(st, QChar(0x2019));
        } else if (word == QLatin1String("ldblquote")) {
            Emit(st, QChar(0x201C));
        } else if (word == QLatin1String("rdblquote")) {
            Emit(st, QChar(0x201D));
        }
        // Unknown control words are ignored; scanning resumes after the word, its parameter and
        // its delimiter.
        return k;
    }

    const QString in_;
    QString out_;
    QByteArray bytes_;
    int pendingSkip_ = 0;
};

}  // namespace

bool LooksLikeRtf(const QString& text) {
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

bool LooksLikeHtml(const QString& text) {
    // Only the first 64 lower-cased characters after trimming are inspected.
    const QString t = text.trimmed().left(64).toLower();
    return t.startsWith(QLatin1String("<!doctype html")) || t.startsWith(QLatin1String("<html")) ||
           t.startsWith(QLatin1String("<p")) || t.startsWith(QLatin1String("<span")) ||
           t.startsWith(QLatin1String("<body"));
}

QString RtfToPlainText(const QString& text) {
    if (LooksLikeRtf(text)) return RtfReader(text.trimmed()).Read();
    if (LooksLikeHtml(text)) return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

}  // namespace quorvin
