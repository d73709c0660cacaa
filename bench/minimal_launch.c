/* SPDX-License-Identifier: MIT */
/* The least a program can do to open an address with the desktop's default handler: the GIO
 * calls the launcher makes, in plain C, with nothing around them. The launch benchmarks
 * measure the program's launcher against this. */
#include "minimal_launch.h"

#include <gio/gio.h>

int minimal_launch(const char *uri)
{
    char *scheme = g_uri_parse_scheme(uri);
    GAppInfo *app = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : NULL;
    int accepted = 0;
    g_free(scheme);
    if (app) {
        GAppLaunchContext *context = g_app_launch_context_new();
        GList uris = {(gpointer)uri, NULL, NULL};
        accepted = g_app_info_launch_uris(app, &uris, context, NULL);
        g_object_unref(context);
        g_object_unref(app);
    }
    return accepted;
}
