/*
 * Builds route links for a map service. EncodeAddress makes one address safe for a query value.
 * TGMapsLinker::GenerateLink joins the base address, both encoded addresses and the output,
 * map-type and zoom parameters. MapServiceUrl accepts the configured base only when it is a plain
 * https address and otherwise falls back to the default. RoutePlanningLink puts these together,
 * from the own sender address to a customer's address, when Setting/GEOLOC is on.
 */
#include "devices/map_link.h"

#include <QUrl>

#include "common/settings.h"
#include "store/sender_data.h"

namespace quorvin::devices {

namespace {

const QString kDefaultMapService = QStringLiteral("https://maps.google.com/maps");

// Only ASCII letters and digits pass the range checks, so umlauts and other letters are encoded.
bool StaysAsIs(char32_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
        return true;
    }
    // The backslash is encoded as well: browsers turn a bare one into a slash.
    return c == u'!' || c == u'(' || c == u')' || c == u'*' || c == u'-' || c == u'.' ||
           c == u'_' || c == u'~';
}

}  // namespace

QString EncodeAddress(const QString& address) {
    QString out;
    // Only a size hint: a kept character or blank takes one output character, and an encoded byte
    // takes three.
    out.reserve(address.size() * 3);
    static const char kHex[] = "0123456789abcdef";
    // Whole characters, so that one outside the basic plane becomes its four UTF-8 bytes
    // rather than two broken surrogate halves.
    for (const char32_t c : address.toUcs4()) {
        if (StaysAsIs(c)) {
            out += QChar(static_cast<char16_t>(c));
        } else if (c == u' ') {
            out += QLatin1Char('+');
        } else {
            // For example, 'ä' is UTF-8 C3 A4 and becomes "%c3%a4", and ',' becomes "%2c".
            const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
            for (const char b : bytes) {
                const auto u = static_cast<unsigned char>(b);
                out += QLatin1Char('%');
                out += QLatin1Char(kHex[u >> 4]);
                out += QLatin1Char(kHex[u & 0xf]);
            }
        }
    }
    return out;
}

QString TGMapsLinker::GenerateLink() const {
    // When only one address is empty, the link is still built, with an empty saddr or daddr.
    if (fFromAdress.isEmpty() && fToAdress.isEmpty()) return {};
    QString link = fMainURL + QStringLiteral("?saddr=") + EncodeAddress(fFromAdress) +
                   QStringLiteral("&daddr=") + EncodeAddress(fToAdress);
    // The default of 2, like any other value, adds no output parameter.
    if (fOutputType == 0) link += QStringLiteral("&output=js&layer=t");
    if (fOutputType == 1) link += QStringLiteral("&output=html&layer=t");
    static const char* const kMapTypes[] = {"m", "k", "h", "p"};
    // For example, 2 adds "&t=h", and a value outside 0..3 adds nothing.
    if (fMapType >= 0 && fMapType <= 3) {
        link += QStringLiteral("&t=") + QLatin1String(kMapTypes[fMapType]);
    }
    if (fZoomLevel >= 0) link += QStringLiteral("&z=") + QString::number(fZoomLevel);
    return link;
}

QString MapServiceUrl(const Settings& settings) {
    const QString configured =
        settings
            .ReadSetting(QStringLiteral("Setting"), QStringLiteral("MapURL"), kDefaultMapService)
            .trimmed();
    // The link goes to the desktop's browser: only an https address of a real host is handed on.
    const QUrl url(configured, QUrl::StrictMode);
    // For example, an http address, one without a host, or one carrying "?…" or "#…" falls back to
    // the default.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        return kDefaultMapService;
    }
    return configured;
}

QString RoutePlanningLink(store::Database& db, const Settings& settings, const QString& street,
                          const QString& postcode, const QString& town) {
    if (!settings.ReadSettingBool(QStringLiteral("Setting"), QStringLiteral("GEOLOC"))) return {};
    const store::SenderData own = store::LoadSenderData(db);
    TGMapsLinker linker;
    linker.fMainURL = MapServiceUrl(settings);
    // The own address is "street,postcodeTown" and the customer's is "street,postcode town", so
    // both have a comma after the street.
    linker.fFromAdress = own.street + QLatin1Char(',') + own.postcodeTown;
    linker.fToAdress = street + QLatin1Char(',') + postcode + QLatin1Char(' ') + town;
    // HTML output with map type 0 appends "&output=html&layer=t&t=m".
    linker.fOutputType = 1;
    linker.fMapType = 0;
    return linker.GenerateLink();
}

}  // namespace quorvin::devices
