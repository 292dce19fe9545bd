#pragma once

#include <QHash>
#include <QString>

#include <span>
#include <vector>

// One fixed text of the interface in both languages, as written in the source.
struct TranslationSource
{
    const char16_t *key;
    const char16_t *pl;
    const char16_t *en;
};
using TranslationSpan = std::span<const TranslationSource>;
using TranslationSections = std::vector<TranslationSpan>;

// The table's sections, one per screen plus one of common texts, in table order
// (defined in translations_table.cpp, where the texts are edited).
const TranslationSections &translationSections();

// key -> {"pl": Polish, "en": English}. Built from the sections on first use, each
// later section's entries added to the first; never changed afterwards.
using TranslationEntry = QHash<QString, QString>;
using TranslationsMap = QHash<QString, TranslationEntry>;
const TranslationsMap &kTranslationsMap();
