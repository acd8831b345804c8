// Linked into the window tests of the thread-sanitizer build. Qt is not
// built with the sanitizer and synchronises its own threads (its thread
// pool, the test library's watchdog, its event queues) through futexes the
// sanitizer does not see; memory operations that Qt's libraries make are
// left out. Everything our code does is still checked, also when Qt calls it.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libQt6Test.so.6\n";
}
