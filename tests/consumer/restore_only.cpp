// A program that only restores files, the commonest kind: it calls nothing of the PMI library
// itself, so only the umbrella header keeps the library's classes in it. Prints the class of
// every top-level entity and each warning of the restore; fails on any warning.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kepxpmi/kepxpmi.hxx"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: restore_only FILE.vxt|FILE.vxb\n");
        return 2;
    }
    const std::string path = argv[1];
    const logical text_mode =
        path.size() > 4 && path.compare(path.size() - 4, 4, ".vxb") == 0 ? FALSE : TRUE;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    ENTITY_LIST top_level;
    const outcome restored = api_restore_entity_list(file, text_mode, top_level);
    std::fclose(file);
    if (!restored.ok()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), restored.error_message());
        return 1;
    }
    top_level.init();
    while (ENTITY* e = top_level.next())
        std::printf("%s\n", e->type_name());
    for (const std::string& warning : restored.warnings())
        std::printf("warning: %s\n", warning.c_str());
    return restored.warnings().empty() ? 0 : 1;
}
