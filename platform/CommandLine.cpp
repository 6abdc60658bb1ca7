#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Translate.h"
#include "internal/Translations.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The reader's own texts ("Options:", its faults) are the toolkit's, which
// it translates only through an application object. Before the program
// makes one, a core one stands in while the reader works, for a user with
// translations.
class TranslatingCore {
 public:
  TranslatingCore() {
    if (QCoreApplication::instance() || !vornik_internal::TranslationsLoaded()) return;
    core_ = std::make_unique<QCoreApplication>(argc_, argv_);
    vornik_internal::InstallTranslators();
  }

 private:
  int argc_ = 1;
  char name_[8] = "vornikp";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> core_;
};

}  // namespace

struct TCommandLine::Impl {
  QCommandLineParser parser;
  QStringList argumentSyntax;  // for the usage line, in declaration order
  QString program;             // argv[0], for the usage line

  // How messages name the program: the application's name, else the file
  // it was started from.
  QString Name() const {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QFileInfo(program).fileName() : name;
  }

  int Print(const QString& text) const {
    const std::string bytes = S(text);
    if (std::fputs(bytes.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: %s\n", S(Name()).c_str(),
                   TrArgs(Tr("CommandLine", "cannot write to standard output: %1"), {std::strerror(errno)})
                       .c_str());
      return 1;
    }
    return 0;
  }
};

TCommandLine::TCommandLine(const std::string& summary) : impl_(std::make_unique<Impl>()) {
  impl_->parser.setApplicationDescription(Q(summary));
  // The toolkit's own help options would also offer --help-all for its
  // options, which this parser does not take; these two are the usual ones.
  impl_->parser.addOption(QCommandLineOption({"h", "help"}, Q(Tr("CommandLine", "Shows this help and exits."))));
  impl_->parser.addOption(QCommandLineOption({"v", "version"}, Q(Tr("CommandLine", "Shows the version and exits."))));
}

TCommandLine::~TCommandLine() = default;

void TCommandLine::AddOption(const std::vector<std::string>& names, const std::string& description,
                             const std::string& valueName) {
  QStringList qnames;
  for (const std::string& n : names) qnames << Q(n);
  impl_->parser.addOption(QCommandLineOption(qnames, Q(description), Q(valueName)));
}

void TCommandLine::AddArgument(const std::string& name, const std::string& description,
                               const std::string& syntax) {
  impl_->parser.addPositionalArgument(Q(name), Q(description), Q(syntax));
  impl_->argumentSyntax << Q(syntax);
}

std::optional<int> TCommandLine::Parse(int argc, const char* const* argv) {
  const TranslatingCore core;
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  impl_->program = args.isEmpty() ? QString() : args.first();
  if (!impl_->parser.parse(args)) return UsageError(S(impl_->parser.errorText()));
  if (impl_->parser.isSet("help")) return impl_->Print(Q(HelpText()));
  if (impl_->parser.isSet("version"))
    return impl_->Print(impl_->Name() + ' ' + QCoreApplication::applicationVersion() + '\n');
  const QStringList given = impl_->parser.positionalArguments();
  if (given.size() > impl_->argumentSyntax.size())
    return UsageError(TrArgs(Tr("CommandLine", "Unexpected argument '%1'."), {S(given[impl_->argumentSyntax.size()])}));
  return std::nullopt;
}

bool TCommandLine::IsSet(const std::string& name) const { return impl_->parser.isSet(Q(name)); }

std::string TCommandLine::Value(const std::string& name) const {
  return S(impl_->parser.value(Q(name)));
}

std::vector<std::string> TCommandLine::Arguments() const {
  std::vector<std::string> out;
  for (const QString& a : impl_->parser.positionalArguments()) out.push_back(S(a));
  return out;
}

int TCommandLine::UsageError(const std::string& message) const {
  const TranslatingCore core;
  std::fprintf(stderr, "%s: %s\n%s", S(impl_->Name()).c_str(), message.c_str(), HelpText().c_str());
  return kUsageError;
}

std::string TCommandLine::HelpText() const {
  // The toolkit's first line names the program by its own application
  // object, which does not exist yet while the command line is read; the
  // usage line is written here, the rest is the toolkit's.
  const TranslatingCore core;
  QString usage = Q(TrArgs(Tr("CommandLine", "Usage: %1 [options]"),
                           {S(impl_->program.isEmpty() ? impl_->Name() : impl_->program)}));
  for (const QString& syntax : impl_->argumentSyntax) usage += ' ' + syntax;
  const QString text = impl_->parser.helpText();
  const qsizetype endOfFirstLine = text.indexOf('\n');
  return S(usage + (endOfFirstLine < 0 ? QString('\n') : text.mid(endOfFirstLine)));
}
