// The interpreter's pkunzip on any archive: it unpacks or refuses, and nothing it writes ever
// lands outside drive C or leaves a link behind. The drive sits in a sandbox folder whose only
// other entry is the archive, so any escape shows.
#include <fstream>
#include <sstream>

#include "install/command/unzip.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::TestDrive sandbox(false);
    static const fs::path drive = sandbox.root() / "drive";
    static const fs::path archive = sandbox.root() / "files.zip";
    fs::create_directories(drive / "PELKORV7");
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    DriveC driveC(drive);
    std::ostringstream out, err;
    command::UnpackOptions options;
    options.overwrite = data != nullptr && size > 0 && (data[size - 1] & 1);
    command::unpackArchive(driveC, archive, "files.zip", "\\PELKORV7", options, out, err);

    for (const auto& entry : fs::directory_iterator(sandbox.root()))
        FUZZ_CHECK(entry.path() == drive || entry.path() == archive, entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(drive))
        FUZZ_CHECK(!entry.is_symlink(), entry.path().string());
    fs::remove_all(drive);

    // The bytes as an entry name: a name it accepts stays inside the target.
    if (auto components = command::entryComponents(fuzz::bytesOf(data, size)))
        for (const auto& component : *components)
            FUZZ_CHECK(component != ".." && component != "." && !component.empty() &&
                           component.find_first_of("/\\:") == std::string::npos,
                       component);
    return 0;
}
