#pragma once

#include <QByteArray>

// Gives this process a root folder of its own: a small tmpfs holding the real root's entries as
// bind mounts, in a mount namespace of its own. Paths still reach every real file, but a file
// written at the root itself lands in the tmpfs, so a test that checks "nothing is written at
// the root" cannot write there even when the code under test is broken. Returns the reason when
// the system gives no such namespace (no root and no user namespaces); once entered, it lasts
// for the life of the process, which runs one test.
QByteArray enterPrivateRoot();
