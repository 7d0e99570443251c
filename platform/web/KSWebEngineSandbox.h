#pragma once

// The web engine refuses to start as root with its sandbox on and ends the process. Run as root,
// the sandbox is turned off (with one warning) before the first web view; otherwise it stays on.
// Call before the first web view is made.
void KSWebEngineSandboxForUser();
