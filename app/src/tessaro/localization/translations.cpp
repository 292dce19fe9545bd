/*
 * Merges the table's sections into one lookup from key to its Polish and English texts, built
 * once.
 */
#include "tessaro/localization/translations.h"

const TranslationsMap &kTranslationsMap()
{
    // Built by the lambda on the first call only; every later call gets the same map.
    static const TranslationsMap map = [] {
        TranslationsMap m;
        for (const TranslationSpan &section : translationSections()) {
            for (const TranslationSource &t : section) {
                const QString key = QString::fromUtf16(t.key);
                // Keys are unique across sections; keep the first text if one repeats.
                if (!m.contains(key))
                    m.insert(key, TranslationEntry{{QStringLiteral("pl"), QString::fromUtf16(t.pl)},
                                                   {QStringLiteral("en"), QString::fromUtf16(t.en)}});
            }
        }
        return m;
    }();
    return map;
}
