// Stand-in bridge and converter programs for import tests: small shell programs in a test's
// folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/dwg/support/staging_file_builder.h"

namespace kv::test {

inline std::filesystem::path writeProgram(const std::filesystem::path& folder,
                                          const std::string& name, const std::string& body) {
  const std::filesystem::path program = folder / name;
  std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
  ::chmod(program.c_str(), 0700);
  return program;
}

// A bridge that copies the builder's file (and the file named like it plus ".coverage", when
// present) into its staging file, writing the request id it was given into the header unless
// keepRequestId; it appends its request folder to folder/"folders".
inline std::filesystem::path stagingBridge(const std::filesystem::path& folder,
                                           const StagingFileBuilder& builder,
                                           bool keepRequestId = false) {
  const std::filesystem::path templ = folder / "template.kvdwg";
  builder.writeTo(templ);
  return writeProgram(
      folder, "bridge",
      "echo \"$(dirname \"$4\")\" >> " + (folder / "folders").string() +
          "\nexec /usr/bin/python3 -c '\n"
          "import os, shutil, struct, sys\n"
          "data = bytearray(open(sys.argv[1], \"rb\").read())\n" +
          (keepRequestId ? "" : "data[16:24] = struct.pack(\"<Q\", int(sys.argv[7]))\n") +
          "open(sys.argv[5], \"wb\").write(data)\n"
          "if os.path.exists(sys.argv[1] + \".coverage\"):\n"
          "  shutil.copyfile(sys.argv[1] + \".coverage\", sys.argv[5] + \".coverage\")\n"
          "' " +
          templ.string() + " \"$@\"");
}

// A bridge that picks its staging file by the name of the drawing it converts: the file
// templates/NAME.kvdwg for a drawing NAME, with the request id it was given written into the
// header unless templates/NAME.kvdwg.keep exists; it fails for a drawing without a template.
// It appends every drawing it converts to folder/"inputs".
inline std::filesystem::path mappedStagingBridge(const std::filesystem::path& folder,
                                                 const std::filesystem::path& templates) {
  return writeProgram(
      folder, "bridge",
      "echo \"$2\" >> " + (folder / "inputs").string() +
          "\nexec /usr/bin/python3 -c '\n"
          "import os, struct, sys\n"
          "template = os.path.join(sys.argv[1], os.path.basename(sys.argv[3]) + \".kvdwg\")\n"
          "if not os.path.exists(template): sys.exit(3)\n"
          "data = bytearray(open(template, \"rb\").read())\n"
          "if not os.path.exists(template + \".keep\"):\n"
          "  data[16:24] = struct.pack(\"<Q\", int(sys.argv[7]))\n"
          "open(sys.argv[5], \"wb\").write(data)\n"
          "' " +
          templates.string() + " \"$@\"");
}

// A bridge that fails with a line in its error log.
inline std::filesystem::path failingBridge(const std::filesystem::path& folder) {
  return writeProgram(folder, "bridge", "printf 'decoder exploded\\n' > \"${10}\"\nexit 3");
}

// A DWG file the probe accepts: a version signature and some bytes.
inline void writeProbeableDwg(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary) << "AC1032" << std::string(2048, '\x11');
}

}  // namespace kv::test
