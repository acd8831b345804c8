/*
 * Runs the command line. RunCli declares the drives and recover subcommands with CLI11, parses the
 * arguments, and then either lists the drives or hands the options to Recover. Recover sets the
 * message language and resolves SOURCE to a device. It then plans the run, runs a TRecoveryThread
 * with a stderr view and waits for it. Afterwards it prints the summary, writes the optional
 * report, carries out a requested power-off and maps the scan's ending to an exit status.
 * UseSystemHooks fills a TCliEnvironment with the platform's services, so tests can pass fakes
 * instead.
 */
#include "cli/cli_main.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/cli_arguments.h"
#include "cli/cli_view.h"
#include "cli/interrupt.h"
#include "cli/window_settings.h"
#include "engine/picture_storage.h"
#include "engine/run_checks.h"
#include "engine/run_plan.h"
#include "engine/scan_report.h"
#include "engine/scan_summary.h"
#include "engine/synchronizer.h"
#include "i18n/language_loader.h"
#include "i18n/translate.h"
#include "platform/posix_system_queries.h"
#include "settings/language_setting.h"
#include "version/file_version_information.h"

namespace bw {
namespace {

// Tests may supply their own resources; otherwise the program's embedded tables are used.
const ILanguageResources& LanguageResources(const TCliEnvironment& env) {
  return env.languages ? *env.languages : EmbeddedLanguageResources();
}

// Raw option text as CLI11 stores it. The defaults "none" and "number" are words the parsers
// accept, and an empty only means no filter.
struct TRecoverOptions {
  std::string source;
  std::string output;
  bool shutdown = false;
  std::string only;
  std::string sort = "none";
  std::string language;
  bool deep = false;
  std::string names = "number";
  std::string report;
};

// The report file, open from the checks before the scan to its end.
struct TReportFile {
  int fd = -1;
  // Closes the descriptor when Recover returns before the report is written.
  ~TReportFile() {
    if (fd >= 0) ::close(fd);
  }
};

// 0, or the errno of the failure.
int WriteReport(int fd, const std::string& text) {
  size_t done = 0;
  // Loops because write may accept fewer bytes than asked; EINTR retries the same remainder.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  // After a full write the descriptor is closed here, and a close failing with EINTR counts as
  // success.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// The command line opens no folder.
class TNoShell final : public IShell {
 public:
  void OpenFolder(const std::string&) override {}
};

// The job asks for the power-off at its end; the command line does it only
// after the summary is printed and the disks are synced.
class TPowerOffRequest final : public IPowerControl {
 public:
  void PowerOff() override { requested = true; }
  bool requested = false;
};

std::string TrimRight(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

int ListDrives(TCliEnvironment& env) {
  const std::vector<TDrive> drives = env.discoverDrives();
  // An empty list still exits 0. The note goes to stderr, so stdout holds only the list.
  if (drives.empty()) env.err << "No drives found.\n";
  for (const TDrive& drive : drives)
    env.out << TrimRight(drive.caption) << "  " << drive.devicePath << '\n';
  return kExitCompleted;
}

int Refuse(TCliEnvironment& env, const std::string& text) {
  // Every refusal exits 2, the "bad usage or refused" status of the help footer.
  env.err << "brindlewick-cli: " << text << '\n';
  return kExitUsage;
}

std::string JoinedIds(const std::vector<TLanguageChoice>& choices) {
  std::string ids;
  // Choices with ids en, de and fr give "en, de, fr"; no choices give an empty string.
  for (const TLanguageChoice& choice : choices) ids += (ids.empty() ? "" : ", ") + choice.id;
  return ids;
}

int Recover(const TRecoverOptions& options, const std::vector<TLanguageChoice>& languages,
            TCliEnvironment& env) {
  // Before anything is said: refusals are translated too.
  SetStringsTable(
      ChooseLanguage({options.language, StoredLanguageIn(env.windowSettingsPath), env.locale},
                     languages, LanguageResources(env))
          .strings);

  const TSourceArgument source = ClassifySource(options.source);
  std::string devicePath = source.path;
  // A letter is looked up in the live drive table. A path goes to the job unchanged, and the job
  // opens it.
  if (source.isDriveLetter) {
    const std::vector<TDrive> drives = env.discoverDrives();
    const TDrive* drive = FindDriveByLetter(drives, source.letter);
    if (drive == nullptr)
      return Refuse(
          env, std::string("there is no drive ") + source.letter +
                   ": (\"brindlewick-cli drives\" lists them). A file of that name is written ./" +
                   options.source + ".");
    devicePath = drive->devicePath;
  }

  TRunRequest request;
  request.source = devicePath;
  if (source.isDriveLetter) request.driveLetter = source.letter;
  // The dereferences rely on the CLI11 validators having rejected every word these parsers return
  // nullopt for. sort and names also start with valid defaults.
  request.originFilter =
      options.only.empty() ? TOriginFilter::All : *ParseOriginFilter(options.only);
  request.sortMode = *ParseSortMode(options.sort);
  request.deep = options.deep;
  request.originalNames = *ParseOriginalNames(options.names);
  request.report = options.report;
  TPlanSteps steps;
  // The job opens the source: a drive that cannot be read ends a scan that
  // is summed up like any other.
  steps.outputFolder = [&options] { return std::optional<std::string>(options.output); };
  TRunPlan plan;
  TReportFile reportFile;
  try {
    // The report file is created in the same try as the planning, so both happen before any
    // scanning.
    plan = std::move(*PlanRun(request, *env.system, steps));
    if (!plan.reportPath.empty()) reportFile.fd = CreateReportFile(plan.reportPath);
  } catch (const ERunRefused& e) {
    // An empty image is a failed run (exit 1), not a usage refusal (exit 2), though its message is
    // printed the same way.
    if (e.Refusal() != TRunRefusal::EmptyImage) return Refuse(env, e.what());
    env.err << "brindlewick-cli: " << e.what() << '\n';
    return kExitFailed;
  }
  TRecoveryOptions& jobOptions = plan.options;
  const std::string& output = jobOptions.OutputFolder;
  const std::string& reportPath = plan.reportPath;
  if (plan.mountedWarning) env.err << "Warning: " << *plan.mountedWarning << '\n';
  // Test hook: changes the planned options before the job is built from them.
  if (env.adjustOptions) env.adjustOptions(jobOptions);

  TLockedSynchronizer synchronizer;
  // The view is given the synchroniser's lock, which its own ticker thread also takes.
  TCliView view(env.err, env.errIsTerminal, synchronizer.Lock());
  TNoShell shell;
  TPowerOffRequest powerOff;
  TRecoveryThread job(
      TRecoveryServices{synchronizer, view, env.volumes, shell, powerOff,
                        [&devicePath](char) { return devicePath; }, &FileInProgress()},
      jobOptions);
  // Lets the view read the saved-picture count for each redraw.
  view.WatchCount(&job.RestoredCount);
  job.ShutdownWhenDone = options.shutdown;

  env.err << "Scanning " << devicePath << " into " << output << '\n';
  if (env.beforeStart) env.beforeStart(job);
  // The target is set only around Start and Join. A signal during the scan sets AbortRequested,
  // while one before or after ends the process at once. It is cleared before the summary is
  // printed.
  SetInterruptTarget(&job.AbortRequested);
  job.Start();
  job.Join();
  SetInterruptTarget(nullptr);

  const TScanSummary& summary = job.Summary();
  // The summary goes to stdout; progress, warnings and refusals go to stderr.
  env.out << FormatSummary(summary) << std::flush;
  bool reportFailed = false;
  if (reportFile.fd >= 0) {
    // std::exchange hands the descriptor to WriteReport and leaves -1 behind, so the TReportFile
    // destructor does not close it a second time.
    const int error = WriteReport(std::exchange(reportFile.fd, -1), FormatReport(job.Report()));
    if (error != 0) {
      env.err << "brindlewick-cli: the report can't be written: " << std::strerror(error) << ": "
              << reportPath << '\n';
      reportFailed = true;
    }
  }
  if (powerOff.requested) {
    env.out << "Syncing the disks and powering off.\n" << std::flush;
    // syncAll may be empty, as in tests; the power-off then goes ahead without a sync.
    if (env.syncAll) env.syncAll();
    env.power.PowerOff();
  }
  switch (summary.ending) {
    case TScanEnding::Completed:
      // A completed scan whose report could not be written still exits 1.
      return reportFailed ? kExitFailed : kExitCompleted;
    case TScanEnding::Aborted:
      // An abort from a signal exits 128 + its number, so SIGTERM (15) gives 143. An abort with no
      // signal recorded exits 130.
      return StopSignal() != 0 ? ExitStatusForSignal(StopSignal()) : kExitInterrupted;
    case TScanEnding::Failed:
    // Failed and NotRun fall through to exit 1, as does any value the switch does not list.
    case TScanEnding::NotRun:
      break;
  }
  return kExitFailed;
}

}  // namespace

void UseSystemHooks(TCliEnvironment& env) {
  // A single function-local static serves every call, and env.system points at it, so it outlives
  // the environment.
  static TPosixSystemQueries system;
  env.discoverDrives = [] { return DiscoverDrives(); };
  env.system = &system;
  env.syncAll = [] { ::sync(); };
  env.locale = ProcessLocaleEnvironment();
  // Found once here; Recover reads the stored language from this same path.
  env.windowSettingsPath = WindowSettingsPath();
  try {
    env.version = ReadFileVersionInformation("").FileVersion;
  } catch (const EFileDoesNotExist&) {
    // Without /proc the version stays unknown; nothing else needs it.
  }
}

int RunCli(const std::vector<std::string>& arguments, TCliEnvironment& env) {
  CLI::App app{
      "Brindlewick gets deleted JPEG pictures back from a memory card, a USB stick, a disk "
      "partition or a disk image. It reads the volume read-only and writes every picture it "
      "finds as 1.jpg, 2.jpg, ... into the output folder.",
      "brindlewick-cli"};
  // Exactly one subcommand is required, so a bare brindlewick-cli is a parse error and exits 2.
  app.require_subcommand(1);
  app.set_version_flag(
      "--version", "brindlewick-cli " + (env.version.empty() ? "(no version block)" : env.version),
      "Print the program's version and exit.");
  app.footer(
      "Exit status: 0 completed, 1 failed, 2 bad usage or refused; stopped by a signal: 128 + its "
      "number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n"
      "Reading a drive needs root, membership of the disk group, or the administrator's password,\n"
      "which the system's disk service asks for (run pkttyagent in a session without a password "
      "agent).");

  app.add_subcommand("drives",
                     "List the drives that can be scanned, one a line, with their device paths.");

  TRecoverOptions options;
  CLI::App* recover = app.add_subcommand("recover",
                                         "Scan SOURCE and save the pictures found into "
                                         "OUTPUT_FOLDER. Ctrl-C (or SIGTERM, SIGHUP) stops the "
                                         "scan (pictures saved so far stay); a second one ends the "
                                         "program at once.");
  recover
      ->add_option(
          "SOURCE", options.source,
          "A drive letter as listed by \"drives\" (D or D:), a block device (/dev/sdb1) or a disk "
          "image file. Write ./D for a file named D.")
      ->required();
  recover
      ->add_option(
          "OUTPUT_FOLDER", options.output,
          "Where the pictures go; created if missing. It must not lie on the scanned drive.")
      ->required();
  recover->add_flag(
      "--shutdown", options.shutdown,
      "Power the computer off after a completed scan (after the summary is printed and the "
      "disks are synced). Not after a failed or cancelled scan.");
  recover
      ->add_option(
          "--only", options.only,
          "Keep only pictures whose EXIF data name a camera maker (camera), an editing program "
          "(software), or either (camera,software). Without --only every picture is kept.")
      ->check(CLI::Validator(
          [](std::string& value) {
            // In a CLI11 validator an empty string passes, and any other string is the error
            // message shown.
            return ParseOriginFilter(value) ? std::string()
                                            : "must be camera, software or camera,software";
          },
          "camera|software|camera,software", "origin filter"));
  recover
      ->add_option(
          "--sort", options.sort,
          "File the pictures into folders by their EXIF capture date: one per day (2019-05-01), "
          "month (2019-05) or year (2019); pictures without a date go to \"Unknown Date\". "
          "Default: none.")
      ->check(CLI::Validator(
          [](std::string& value) {
            return ParseSortMode(value) ? std::string() : "must be none, day, month or year";
          },
          "none|day|month|year", "sort mode"));
  recover->add_flag(
      "--deep", options.deep,
      "After the scan, look again: save pictures that begin with another first segment (a table, "
      "a comment, ...) and rebuild pictures that the file system stored in pieces (FAT and exFAT "
      "cards). The files of the scan without --deep stay the same; these come after them.");
  recover
      ->add_option(
          "--names", options.names,
          "How the saved pictures are named: number (1.jpg, 2.jpg, ...), or original: where "
          "what the file system left behind names a picture for certain, it gets back its "
          "name, folder and modification time (below the date folder with --sort; a name "
          "already taken becomes \"IMG_4711 (2).JPG\"); the others keep their numbers. "
          "Default: number.")
      ->check(CLI::Validator(
          [](std::string& value) {
            return ParseOriginalNames(value) ? std::string() : "must be number or original";
          },
          "number|original", "naming"));
  recover->add_option(
      "--report", options.report,
      "Write a tab-separated list of the saved pictures to FILE: path below the output folder, how "
      "it was found (standard, wide start, rebuilt), its pieces as offset:length on the source, "
      "and its status (ok, damaged, superseded by N, or given up and why). FILE must not exist "
      "yet nor lie on the scanned drive.");
  // Loaded before the options are declared, so the --language help can list the ids and the
  // validator can check against them. The validator holds a reference, so languages must outlive
  // app.parse.
  const std::vector<TLanguageChoice> languages = LoadLanguageList(LanguageResources(env));
  recover
      ->add_option(
          "--language", options.language,
          "Print the messages in this language (any letter case): " + JoinedIds(languages) +
              ". Without it, the language the window was last shown in, else the "
              "system's, else English. The window's choice is not changed.")
      ->check(CLI::Validator(
          [&languages](std::string& value) {
            // A negative index means the id is not among the shipped languages.
            return FindLanguageIndex(languages, value) >= 0
                       ? std::string()
                       : "must be one of " + JoinedIds(languages);
          },
          "ID", "language"));

  // Drops argv[0] and reverses the rest, because this overload of CLI11's parse takes its
  // arguments in reverse order. For example, ["brindlewick-cli", "recover", "D", "out"] becomes
  // ["out", "D", "recover"].
  std::vector<std::string> reversed(arguments.rbegin(),
                                    arguments.rend() - (arguments.empty() ? 0 : 1));
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error. --help and --version give code 0 and
    // exit 0; any other parse error exits 2.
    const int code = app.exit(e, env.out, env.err);
    return code == 0 ? kExitCompleted : kExitUsage;
  }
  if (recover->parsed()) return Recover(options, languages, env);
  // With one subcommand required, only drives can have been parsed here.
  return ListDrives(env);
}

}  // namespace bw
