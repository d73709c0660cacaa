/* SPDX-License-Identifier: MIT */
#ifndef MINIMAL_LAUNCH_H
#define MINIMAL_LAUNCH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the address with the default handler of its scheme; nonzero if the desktop accepted. */
int minimal_launch(const char *uri);

#ifdef __cplusplus
}
#endif

#endif /* MINIMAL_LAUNCH_H */
