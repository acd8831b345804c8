/*
 * Has the UDisks2 service open a block device read-only over the system D-Bus, and returns the
 * descriptor it hands back. OpenReadOnly checks that the path is a block device and resolves it,
 * connects to the bus, and asks ResolveObject for the service's object. It then asks OpenObject to
 * open that object and keeps its own duplicate of the descriptor in the reply. Each failing step
 * goes through TCallResult and becomes a TDiskServiceReply via UdisksFailureAnswer, which maps
 * D-Bus error names and errno values. Bus and message handles live in unique_ptr deleters, so
 * every return releases them.
 */
#include "platform/udisks_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace bw {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

struct TBusUnref {
  // Flushes any queued messages before closing the connection and dropping the reference.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct TMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using TBus = std::unique_ptr<sd_bus, TBusUnref>;
using TMessage = std::unique_ptr<sd_bus_message, TMessageUnref>;

class TBusError {
 public:
  TBusError() = default;
  ~TBusError() { sd_bus_error_free(&error_); }
  // The sd_bus_error owns its name and message strings, so copying it would free them twice.
  TBusError(const TBusError&) = delete;
  TBusError& operator=(const TBusError&) = delete;
  sd_bus_error* Get() { return &error_; }
  std::string_view Name() const { return error_.name ? error_.name : ""; }
  std::string_view Message() const { return error_.message ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// One method call's outcome: the reply, or the error and errno of a failure.
struct TCallResult {
  TMessage reply;
  int error = 0;
  std::string errorName;
  std::string message;

  bool Ok() const { return error == 0; }
  TDiskServiceReply Failure() const {
    TDiskServiceReply failed;
    failed.answer = UdisksFailureAnswer(errorName, message, error);
    failed.detail = message.empty() ? std::string(std::strerror(error)) : message;
    return failed;
  }
};

TCallResult Call(sd_bus* bus, sd_bus_message* call, uint64_t timeoutMicroseconds) {
  TCallResult result;
  TBusError error;
  sd_bus_message* reply = nullptr;
  // sd_bus_call returns a negative errno on failure and fills the error with the D-Bus error name
  // and message.
  const int r = sd_bus_call(bus, call, timeoutMicroseconds, error.Get(), &reply);
  result.reply.reset(reply);
  if (r < 0) {
    result.error = -r;
    result.errorName = error.Name();
    result.message = error.Message();
  }
  return result;
}

TCallResult Broken(int r) {
  TCallResult result;
  // A non-negative r, such as 0 from a read that found nothing, still becomes EIO, so Ok() is
  // false either way.
  result.error = r < 0 ? -r : EIO;
  return result;
}

// The service's object for the device: asked by path, else derived from the
// kernel name where the service is too old to be asked.
TCallResult ResolveObject(sd_bus* bus, const std::string& devicePath, std::string& object) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, kService, "/org/freedesktop/UDisks2/Manager",
                                         "org.freedesktop.UDisks2.Manager", "ResolveDevice");
  TMessage call(raw);
  if (r < 0) return Broken(r);
  // The first dictionary has one entry, "path" mapped to a string variant holding the device path.
  // The second dictionary is the empty options.
  r = sd_bus_message_append(call.get(), "a{sv}a{sv}", 1, "path", "s", devicePath.c_str(), 0);
  if (r < 0) return Broken(r);
  // A timeout of 0 makes sd-bus use its default call timeout.
  TCallResult result = Call(bus, call.get(), 0);
  if (!result.Ok()) {
    if (result.errorName != kUnknownMethod) return result;
    // The fallback builds the object from the last path part. If there were no '/', npos + 1 wraps
    // to 0 and the whole string is used. The default result returned here counts as success.
    object = UdisksBlockObjectPath(devicePath.substr(devicePath.rfind('/') + 1));
    return {};
  }
  r = sd_bus_message_enter_container(result.reply.get(), 'a', "o");
  if (r < 0) return Broken(r);
  const char* first = nullptr;
  r = sd_bus_message_read(result.reply.get(), "o", &first);
  if (r < 0) return Broken(r);
  // An empty array leaves object empty, and OpenReadOnly reports that as NotManaged.
  if (r > 0 && first) object = first;
  return {};
}

// Block.OpenDevice in mode "r"; Block.OpenForBackup where the service lacks it.
TCallResult OpenObject(sd_bus* bus, const std::string& object) {
  const uint64_t timeout =
      std::chrono::duration_cast<std::chrono::microseconds>(TUdisksService::kAnswerTime).count();
  TCallResult result;
  // OpenDevice is tried first. Only an UnknownMethod reply moves on to OpenForBackup. Any other
  // error, or success, returns straight away.
  for (const bool backup : {false, true}) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, kService, object.c_str(), kBlock,
                                           backup ? "OpenForBackup" : "OpenDevice");
    TMessage call(raw);
    if (r < 0) return Broken(r);
    // The person may be asked for the password, in the message and in the
    // options the service reads.
    r = sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
    // OpenDevice takes a mode string before the options, while OpenForBackup takes only the
    // options.
    if (r >= 0 && !backup) r = sd_bus_message_append(call.get(), "s", "r");
    if (r >= 0) r = sd_bus_message_append(call.get(), "a{sv}", 1, "auth.no_user_interaction", "b", 0);
    if (r < 0) return Broken(r);
    result = Call(bus, call.get(), timeout);
    if (result.Ok() || result.errorName != kUnknownMethod) return result;
  }
  // Reached only when both methods are unknown, so the second call's failure is returned.
  return result;
}

}  // namespace

TDiskServiceAnswer UdisksFailureAnswer(std::string_view errorName, std::string_view message, int error) {
  struct TNamed {
    std::string_view name;
    TDiskServiceAnswer answer;
  };
  static constexpr TNamed kNamed[] = {
      {"org.freedesktop.DBus.Error.ServiceUnknown", TDiskServiceAnswer::NoService},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", TDiskServiceAnswer::NoService},
      {"org.freedesktop.DBus.Error.NoReply", TDiskServiceAnswer::TimedOut},
      {"org.freedesktop.DBus.Error.Timeout", TDiskServiceAnswer::TimedOut},
      {"org.freedesktop.UDisks2.Error.NotAuthorized", TDiskServiceAnswer::Refused},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", TDiskServiceAnswer::Refused},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", TDiskServiceAnswer::Cancelled},
      {"org.freedesktop.UDisks2.Error.Cancelled", TDiskServiceAnswer::Cancelled},
      {"org.freedesktop.UDisks2.Error.DeviceBusy", TDiskServiceAnswer::Busy},
  };
  // Known error names are matched first. After that, errno values apply only when no error name
  // came back, which is the case for connection failures.
  for (const TNamed& named : kNamed)
    if (errorName == named.name) return named.answer;
  if (errorName.empty()) {
    if (error == ETIMEDOUT) return TDiskServiceAnswer::TimedOut;
    // No bus to connect to.
    if (error == ENOENT || error == ECONNREFUSED) return TDiskServiceAnswer::NoService;
  }
  // The service reports a failed open of the device only in words: the
  // exclusive open of a mounted device fails with the system's EBUSY text.
  if (message.find(std::strerror(EBUSY)) != std::string_view::npos) return TDiskServiceAnswer::Busy;
  return TDiskServiceAnswer::Failed;
}

// Letters and digits are kept, and every other byte becomes '_' plus two lowercase hex digits. For
// example, "dm-0" becomes "dm_2d0", since '-' is 0x2d.
std::string UdisksBlockObjectPath(std::string_view kernelName) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  for (const char c : kernelName) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      path += c;
    } else {
      path += '_';
      path += kHex[byte >> 4];
      path += kHex[byte & 0xf];
    }
  }
  return path;
}

TDiskServiceReply TUdisksService::OpenReadOnly(const std::string& path) {
  TDiskServiceReply reply;
  // The service opens block devices only; an image file is the user's own matter.
  struct stat info {};
  char resolved[PATH_MAX];
  // realpath turns symlinks such as by-id links into the kernel node path. Both ResolveDevice and
  // the fallback naming use that path.
  if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || !::realpath(path.c_str(), resolved)) {
    reply.answer = TDiskServiceAnswer::NotManaged;
    return reply;
  }

  sd_bus* raw = nullptr;
  const int r = sd_bus_open_system(&raw);
  TBus bus(raw);
  if (r < 0) {
    reply.answer = TDiskServiceAnswer::NoService;
    reply.detail = std::strerror(-r);
    return reply;
  }

  std::string object;
  TCallResult resolvedObject = ResolveObject(bus.get(), resolved, object);
  if (!resolvedObject.Ok()) return resolvedObject.Failure();
  if (object.empty()) {
    reply.answer = TDiskServiceAnswer::NotManaged;
    return reply;
  }

  TCallResult opened = OpenObject(bus.get(), object);
  if (!opened.Ok()) return opened.Failure();
  int fd = -1;
  const int read = sd_bus_message_read(opened.reply.get(), "h", &fd);
  if (read <= 0 || fd < 0) return Broken(read).Failure();
  // The descriptor belongs to the message: keep a copy of our own.
  reply.fd = TUniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  // errno here is the one fcntl set when the duplication failed.
  if (!reply.fd.Valid()) return Broken(-errno).Failure();
  reply.answer = TDiskServiceAnswer::Opened;
  return reply;
}

}  // namespace bw
