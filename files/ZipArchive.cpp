/*
 * Maps libzip error state to codes and readable text, and never reports ZIP_ER_OK for an archive
 * that failed.
 */
#include "files/ZipArchive.h"

int ArchiveError(zip_t* archive)
{
    const int code = zip_error_code_zip(zip_get_error(archive));
    return code != ZIP_ER_OK ? code : ZIP_ER_INTERNAL;
}

std::string DescribeArchiveError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}
