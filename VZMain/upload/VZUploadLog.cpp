/*
 * Defines the upload server's logging category declared in its header.
 */
#include "upload/VZUploadLog.h"

Q_LOGGING_CATEGORY(lcUpload, "kestrelle.upload")
