#pragma once
// Loading the translations (platform/Translate.h): the program's own,
// embedded under ":/i18n", and the toolkit's, from its translations folder,
// both for the user's language. Loaded once per process.

#include <QCoreApplication>
#include <QString>

namespace vornik_internal {

// Installs the translators into the toolkit's application object, which
// must exist. Call it wherever the platform makes one.
void InstallTranslators();

// Whether a translation of the program's or of the toolkit's texts was
// loaded: false for an English user.
bool TranslationsLoaded();

// The translation of text in context, looked up in the translators whether
// or not an application object exists; a null string when there is none.
QString Translate(const char* context, const char* text);

}  // namespace vornik_internal
