#pragma once
// The program's command line, read as desktop programs read theirs: long
// options (--name, --name=value, --name value), short ones (-n, clustered
// as -nv), "--" before arguments that start with "-". Every command line
// knows -h/--help and -v/--version; a program declares its own options and
// arguments on top.
//
// Reading it needs no display, so --help and --version work anywhere.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCommandLine {
 public:
  // The exit code after a command line that the program cannot take.
  static constexpr int kUsageError = 2;

  // summary: the text under the usage line of the help; it may span lines.
  explicit TCommandLine(const std::string& summary);
  ~TCommandLine();
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

  // Declares an option under its names: one letter for -o, a word for
  // --output. With a valueName it takes a value, shown as <valueName> in
  // the help; without one it is a switch.
  void AddOption(const std::vector<std::string>& names, const std::string& description,
                 const std::string& valueName = "");
  // Declares the next positional argument: its name and description for
  // the help, its syntax for the usage line ("FILE", "[FILE]"). The
  // command line takes at most as many arguments as were declared.
  void AddArgument(const std::string& name, const std::string& description,
                   const std::string& syntax);

  // Reads argv (argv[0] is the program as it was called). Returns the exit
  // code when the program should end here:
  //   0  after --help or --version, printed to standard output;
  //   kUsageError  after an unknown option, a missing or unexpected value
  //      or an argument too many, with the fault and the usage on
  //      standard error;
  //   1  when standard output could not be written.
  // Returns nothing when the program goes on.
  std::optional<int> Parse(int argc, const char* const* argv);

  bool IsSet(const std::string& name) const;
  // The option's value, the last one when it was given more than once; ""
  // when it was not given.
  std::string Value(const std::string& name) const;
  std::vector<std::string> Arguments() const;

  // Reports a fault that the program finds in a parsed command line the
  // way Parse reports its own; returns kUsageError.
  int UsageError(const std::string& message) const;
  // The help that --help prints.
  std::string HelpText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
