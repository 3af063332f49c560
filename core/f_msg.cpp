/*
 * Builds message texts and hands them to the current sink. A message id is turned into its table
 * text, f_format fills in the arguments, and f_msgbox passes the result on; internal errors and
 * c_userexcp end in the same call. The sink pointer is shared, unlocked state, which the hourglass
 * uses too. It is never null, because f_msg_sink_set puts the standard error sink in place of
 * null.
 */
#include "core/f_msg.h"

#include "core/f_loadstr.h"
#include "core/f_text.h"

#include <cstdio>
#include <cstring>

namespace {

// Counted in UTF-16 code units, not in bytes or visible characters.
constexpr int msg_max_chars = 19999;

class c_stderr_sink final : public c_msg_sink {
public:
    void m_show(const QString& text) override
    {
        // A path in the text may hold control characters: they are shown, not
        // obeyed by the terminal.
        std::fprintf(stderr, "%s\n", f_term_escape(text).toUtf8().constData());
        std::fflush(stderr);
    }
};

c_stderr_sink stderr_sink;
c_msg_sink* current_sink = &stderr_sink;

QString format_number(long long v, QChar conv, bool zero_pad, bool left, bool plus, int width, int prec)
{
    QString digits;
    bool negative = false;
    // Only the low 32 bits are written, so -1 gives ffffffff.
    if (conv == u'x' || conv == u'X') {
        // Hexadecimal shows the 32-bit pattern, as a result code is one.
        digits = QString::number(static_cast<unsigned long long>(static_cast<quint32>(v)), 16);
        if (conv == u'X')
            digits = digits.toUpper();
    } else if (conv == u'u') {
        // Cut to 32 bits like hexadecimal: -1 gives 4294967295.
        digits = QString::number(static_cast<unsigned long long>(static_cast<quint32>(v)));
    } else {
        negative = v < 0;
        // The value is made unsigned before it is negated, because the smallest long long has no
        // positive counterpart and negating it directly would overflow.
        digits = QString::number(negative ? -static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
    }
    // Precision is the least number of digits, not counting the sign: 5 with precision 3 gives
    // 005.
    if (prec >= 0 && digits.size() < prec)
        digits = QString(prec - digits.size(), u'0') + digits;
    QString sign = negative ? QStringLiteral("-") : (plus ? QStringLiteral("+") : QString());
    int pad = width - int(sign.size() + digits.size());
    if (pad <= 0)
        return sign + digits;
    if (left)
        return sign + digits + QString(pad, u' ');
    // Zeros go between sign and digits: -5 in width 4 gives -005. As in printf, a given precision
    // switches zero padding off, and the left flag tested above wins over it.
    if (zero_pad && prec < 0)
        return sign + QString(pad, u'0') + digits;
    return QString(pad, u' ') + sign + digits;
}

QString format_text(const QString& s, bool left, int width, int prec)
{
    // For a text, precision is the greatest length, and the cut comes before the padding.
    QString t = prec >= 0 ? s.left(prec) : s;
    int pad = width - int(t.size());
    if (pad <= 0)
        return t;
    return left ? t + QString(pad, u' ') : QString(pad, u' ') + t;
}

} // namespace

c_msg_sink* f_msg_sink_set(c_msg_sink* sink)
{
    // The built-in sink is reported as null, so a caller can pass the result back later to restore
    // whatever was there.
    c_msg_sink* prev = current_sink == &stderr_sink ? nullptr : current_sink;
    current_sink = sink ? sink : &stderr_sink;
    return prev;
}

QString f_format(const QString& fmt, const c_msgarg& a1, const c_msgarg& a2, const c_msgarg& a3,
                 const c_msgarg& a4)
{
    const c_msgarg* args[] = {&a1, &a2, &a3, &a4};
    int next_arg = 0;
    QString out;
    out.reserve(fmt.size() + 32);
    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = fmt[i];
        // A percent sign at the very end starts no conversion and is copied like other characters.
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false, zero = false, plus = false;
        for (; j < n; ++j) {
            QChar f = fmt[j];
            if (f == u'-') left = true;
            else if (f == u'0') zero = true;
            else if (f == u'+') plus = true;
            else if (f == u' ' || f == u'#') continue;
            else break;
        }
        int width = 0;
        while (j < n && fmt[j].isDigit())
            width = width * 10 + fmt[j++].digitValue();
        // -1 means no precision was given; a point without digits means 0, which makes %.s write
        // nothing.
        int prec = -1;
        if (j < n && fmt[j] == u'.') {
            prec = 0;
            ++j;
            while (j < n && fmt[j].isDigit())
                prec = prec * 10 + fmt[j++].digitValue();
        }
        // Length letters are skipped, since c_msgarg holds each number as a long long whatever
        // type it came from.
        while (j < n && (fmt[j] == u'l' || fmt[j] == u'h'))
            ++j;
        // The text ended inside a conversion, so everything from its percent sign on is kept
        // unchanged.
        if (j >= n) {
            out += fmt.mid(i);
            break;
        }
        QChar conv = fmt[j];
        if (conv == u'%') {
            out += u'%';
        } else if (conv == u's' || conv == u'd' || conv == u'i' || conv == u'u' || conv == u'x'
                   || conv == u'X') {
            static const c_msgarg none;
            // From the fifth conversion on there is no argument left, and the empty one stands in:
            // both %s and %d then write 0.
            const c_msgarg& a = next_arg < 4 ? *args[next_arg] : none;
            ++next_arg;
            // A mismatch between placeholder and argument is harmless to memory: a number under %s
            // is written in decimal, and a text under a numeric conversion counts as 0.
            if (conv == u's')
                out += format_text(a.m_is_text() ? a.m_text() : QString::number(a.m_num()), left, width, prec);
            else
                out += format_number(a.m_is_text() ? 0 : a.m_num(), conv, zero, left, plus, width, prec);
        } else {
            // Not a conversion this table uses: keep it as it stands.
            out += fmt.mid(i, j - i + 1);
        }
        // Stands on the conversion letter, and the loop's own increment steps past it.
        i = j;
        if (out.size() >= msg_max_chars)
            break;
    }
    if (out.size() > msg_max_chars)
        out.truncate(msg_max_chars);
    return out;
}

QString f_errno_text(int err)
{
    char buf[256];
    // The returned pointer is used rather than buf, because the GNU strerror_r may return a fixed
    // string and leave buf untouched.
    return QString::fromLocal8Bit(::strerror_r(err, buf, sizeof buf));
}

int f_msgbox(const QString& text, int flags)
{
    (void)flags; // OK only, always
    current_sink->m_show(text);
    return 1;
}

QString f_msg_text(int id, const c_msgarg& v1, const c_msgarg& v2)
{
    // The table text is joined on before formatting, so the id takes the first placeholder and the
    // text's own take v1 and v2. For 11017, v1 fills %s and v2 fills ERR=%d.
    return f_format(QStringLiteral("ID_%05d: ") + f_loadstr(id), id, v1, v2);
}

int f_msg(int id, const c_msgarg& v1, const c_msgarg& v2)
{
    return f_msgbox(f_msg_text(id, v1, v2));
}

void f_msg_str(int id, const QString& t1, const QString& t2)
{
    f_msg(id, t1, t2);
}

QString f_interr_text(const QString& func, int code1, int code2)
{
    return f_format(QStringLiteral("%s func=%s code1=%d code2= %d"), f_loadstr(12002), func, code1, code2);
}

void f_interr(const QString& func, int code1, int code2)
{
    f_msgbox(f_interr_text(func, code1, code2));
}

void f_interr_str(const QString& func, const QString& code1, const QString& code2)
{
    f_msgbox(f_format(QStringLiteral("%s func=%s code1=%s code2= %s"), f_loadstr(12002), func, code1, code2));
}

void f_userexcp_show(const c_userexcp& e)
{
    if (e.msgid != 0)
        f_msg(e.msgid, e.value1, e.value2);
}

// On and off each go to the sink current at that moment, so the sink must not be exchanged while
// such an object lives, or the calls no longer pair up.
c_waitcursor::c_waitcursor() { current_sink->m_busy(true); }
c_waitcursor::~c_waitcursor() { current_sink->m_busy(false); }
