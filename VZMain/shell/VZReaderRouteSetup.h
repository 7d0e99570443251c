#pragma once

// Fills the browse pages' slots for the comic reader and the site reader, and the reader's cloud
// archive of the titles. Slots already filled are kept.
void VZInstallReaderRoutes();
