// SPDX-License-Identifier: MIT
#include "launchbackend.h"

#include <gio/gio.h>

#include <memory>

namespace launch {
namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using OwnedChars = std::unique_ptr<char, GFreeDeleter>;

// The handler registered for the target and the URI to hand it, or no handler.
struct Handler {
    GObjectPtr<GAppInfo> app;
    OwnedChars uri;
};

Handler handlerForTarget(const std::string &target)
{
    // The scheme's handler is looked up directly: g_app_info_launch_default_for_uri() would
    // first query the address as a file, which can block on a remote one.
    if (OwnedChars scheme{g_uri_parse_scheme(target.c_str())}) {
        return {GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(scheme.get())),
                OwnedChars(g_strdup(target.c_str()))};
    }

    // Not an address: a local document, opened with the handler of its content type.
    GObjectPtr<GFile> file(g_file_new_for_path(target.c_str()));
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info)
        return {};
    const char *contentType = g_file_info_get_content_type(info.get());
    if (!contentType)
        return {};
    return {GObjectPtr<GAppInfo>(g_app_info_get_default_for_type(contentType, FALSE)),
            OwnedChars(g_file_get_uri(file.get()))};
}

} // namespace

bool openWithDefaultHandler(const std::string &target, const std::string & /*parameters*/,
                            NativeWindow /*owner*/, ShowState /*showState*/)
{
    // A desktop handler takes only the address: GIO has no parameter string to pass on, and
    // every caller passes none. Neither can a Linux desktop be asked to show the handler's
    // window minimised, nor to make it a child of an owner window, so both are left out.
    //
    // GIO finds no handler when none is registered or when the handler's program is missing,
    // and the launch fails at once when the program cannot be started. A handler that starts
    // and fails afterwards cannot be seen: GIO starts it through a helper and does not wait.
    const Handler handler = handlerForTarget(target);
    if (!handler.app)
        return false;

    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    GList uris{};
    uris.data = handler.uri.get();
    return g_app_info_launch_uris(handler.app.get(), &uris, context.get(), nullptr);
}

} // namespace launch
