#pragma once

#include <QString>

/// What a program killed by a test leaves of its single-instance guard: the segment (with
/// nobody attached) and the lock semaphore, with their key files in the temporary folder. System
/// V objects outlive the process, so every test that kills the program removes them.
namespace RunGuardCleanup {

/// Removes the abandoned segments and the lock semaphore of key, with their key files. Call it
/// with the temporary folder (TMPDIR) that the program had.
void removeLeftovers(const QString& key);

/// The System V id of the guard's lock semaphore for key, or -1 when there is none.
int lockSemaphoreId(const QString& key);

}
