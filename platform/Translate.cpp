#include "Translate.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <mutex>

#include "internal/Translations.h"

namespace vornik_internal {

namespace {

struct Translators {
  QTranslator program;  // ":/i18n/vornik_<language>.qm"
  QTranslator toolkit;  // "qtbase_<language>.qm" of the Qt installation
  bool programLoaded = false;
  bool toolkitLoaded = false;
};

// Loaded on first use, for the language of the environment at that time.
Translators& Loaded() {
  static const std::unique_ptr<Translators> translators = [] {
    auto t = std::make_unique<Translators>();
    const QLocale locale = QLocale::system();
    // An English user gets the texts as written, not an English .qm.
    if (locale.language() != QLocale::English && locale.language() != QLocale::C) {
      t->programLoaded = t->program.load(locale, QStringLiteral("vornik"), QStringLiteral("_"),
                                         QStringLiteral(":/i18n"));
      t->toolkitLoaded = t->toolkit.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    return t;
  }();
  return *translators;
}

std::mutex loadMutex;

Translators& LoadedOnce() {
  const std::lock_guard<std::mutex> lock(loadMutex);
  return Loaded();
}

}  // namespace

void InstallTranslators() {
  Translators& t = LoadedOnce();
  if (t.toolkitLoaded) QCoreApplication::installTranslator(&t.toolkit);
  if (t.programLoaded) QCoreApplication::installTranslator(&t.program);
}

bool TranslationsLoaded() {
  const Translators& t = LoadedOnce();
  return t.programLoaded || t.toolkitLoaded;
}

QString Translate(const char* context, const char* text) {
  Translators& t = LoadedOnce();
  QString out;
  if (t.programLoaded) out = t.program.translate(context, text);
  if (out.isEmpty() && t.toolkitLoaded) out = t.toolkit.translate(context, text);
  return out;
}

}  // namespace vornik_internal

std::string Tr(const char* context, const char* text) {
  const QString out = vornik_internal::Translate(context, text);
  return out.isEmpty() ? std::string(text) : out.toStdString();
}

std::string TrArgs(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        out += args[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}
