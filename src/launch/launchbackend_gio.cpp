// SPDX-License-Identifier: MIT
#include "launchbackend.h"

// GIO's declarations only: the library itself is opened at the first launch, so that a start
// does not load it and the six libraries it brings.
#include <gio/gio.h>

#include <dlfcn.h>

#include <memory>
#include <optional>

namespace launch {
namespace {

// The file GIO is opened from: its shared object name, as the package's dependency provides it.
constexpr const char *gioLibrary = "libgio-2.0.so.0";

// The GLib, GObject and GIO functions the launcher calls, found in GIO's library (and in the
// libraries it brings).
struct Gio {
    decltype(&g_free) free;
    decltype(&g_strdup) strdup;
    decltype(&g_uri_parse_scheme) uriParseScheme;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme;
    decltype(&g_app_info_get_default_for_type) defaultForType;
    decltype(&g_app_info_launch_uris) launchUris;
    decltype(&g_app_launch_context_new) launchContextNew;
    decltype(&g_file_new_for_path) fileNewForPath;
    decltype(&g_file_query_info) fileQueryInfo;
    decltype(&g_file_get_uri) fileGetUri;
    decltype(&g_file_info_get_content_type) fileInfoGetContentType;
};

template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// GIO with every function the launcher calls, or nothing when the library cannot be opened or
// lacks one of them. The library stays open for the rest of the process.
std::optional<Gio> openGio()
{
    void *library = dlopen(gioLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    Gio gio{};
    const bool complete = resolve(library, "g_free", gio.free) && resolve(library, "g_strdup", gio.strdup)
        && resolve(library, "g_uri_parse_scheme", gio.uriParseScheme)
        && resolve(library, "g_object_unref", gio.objectUnref)
        && resolve(library, "g_app_info_get_default_for_uri_scheme", gio.defaultForUriScheme)
        && resolve(library, "g_app_info_get_default_for_type", gio.defaultForType)
        && resolve(library, "g_app_info_launch_uris", gio.launchUris)
        && resolve(library, "g_app_launch_context_new", gio.launchContextNew)
        && resolve(library, "g_file_new_for_path", gio.fileNewForPath)
        && resolve(library, "g_file_query_info", gio.fileQueryInfo)
        && resolve(library, "g_file_get_uri", gio.fileGetUri)
        && resolve(library, "g_file_info_get_content_type", gio.fileInfoGetContentType);
    if (!complete) {
        dlclose(library);
        return std::nullopt;
    }
    return gio;
}

// Opened once, at the first launch; a GIO that could not be opened is not tried again.
const Gio *loadedGio()
{
    static const std::optional<Gio> gio = openGio();
    return gio ? &*gio : nullptr;
}

// GIO's objects and texts, released through the GIO that made them.
struct GObjectDeleter {
    void operator()(gpointer object) const { loadedGio()->objectUnref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { loadedGio()->free(memory); }
};
using OwnedChars = std::unique_ptr<char, GFreeDeleter>;

// The handler registered for the target and the URI to hand it, or no handler.
struct Handler {
    GObjectPtr<GAppInfo> app;
    OwnedChars uri;
};

Handler handlerForTarget(const Gio &gio, const std::string &target)
{
    // The scheme's handler is looked up directly: g_app_info_launch_default_for_uri() would
    // first query the address as a file, which can block on a remote one.
    if (OwnedChars scheme{gio.uriParseScheme(target.c_str())}) {
        return {GObjectPtr<GAppInfo>(gio.defaultForUriScheme(scheme.get())), OwnedChars(gio.strdup(target.c_str()))};
    }

    // Not an address: a local document, opened with the handler of its content type.
    GObjectPtr<GFile> file(gio.fileNewForPath(target.c_str()));
    GObjectPtr<GFileInfo> info(gio.fileQueryInfo(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info)
        return {};
    const char *contentType = gio.fileInfoGetContentType(info.get());
    if (!contentType)
        return {};
    return {GObjectPtr<GAppInfo>(gio.defaultForType(contentType, FALSE)), OwnedChars(gio.fileGetUri(file.get()))};
}

} // namespace

bool openWithDefaultHandler(const std::string &target, const std::string & /*parameters*/, NativeWindow /*owner*/,
                            ShowState /*showState*/)
{
    // A desktop handler takes only the address: GIO has no parameter string to pass on, and
    // every caller passes none. Neither can a Linux desktop be asked to show the handler's
    // window minimised, nor to make it a child of an owner window, so both are left out.
    //
    // GIO finds no handler when none is registered or when the handler's program is missing,
    // and the launch fails at once when the program cannot be started. A handler that starts
    // and fails afterwards cannot be seen: GIO starts it through a helper and does not wait.
    // Without GIO nothing can be launched: the launch fails as a refused one does.
    const Gio *gio = loadedGio();
    if (!gio)
        return false;
    const Handler handler = handlerForTarget(*gio, target);
    if (!handler.app)
        return false;

    GObjectPtr<GAppLaunchContext> context(gio->launchContextNew());
    GList uris{};
    uris.data = handler.uri.get();
    return gio->launchUris(handler.app.get(), &uris, context.get(), nullptr);
}

} // namespace launch
