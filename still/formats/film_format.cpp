/*
 * Picks a film's format from one constant table, by the option's name if given, else by the path's
 * extension. Lookups return pointers into that static table, so they stay valid and two can be
 * compared by address. The lists in the error messages are built from the same table and follow
 * its rows.
 */
#include "still/formats/film_format.h"

#include "cli/arguments.h"

const std::vector<FilmFormat> &filmFormats() {
  // Order matters: the first row is the default for standard output, and an extension listed twice
  // would go to the earlier row.
  static const std::vector<FilmFormat> formats{
      {"mp4", {".mp4", ".m4v"}, "mp4", "libx264", true},
      {"webm", {".webm"}, "webm", "libvpx-vp9", true},
      {"mkv", {".mkv"}, "matroska", "libx264", true},
      {"gif", {".gif"}, "gif", "gif", false},
      {"apng", {".apng", ".png"}, "apng", "apng", false},
  };
  return formats;
}

const FilmFormat *filmFormatNamed(const std::string &name) {
  for (const FilmFormat &format : filmFormats())
    if (format.name == name)
      return &format;
  return nullptr;
}

const FilmFormat *filmFormatOfName(const std::string &path) {
  const std::string extension = extensionOf(path);
  for (const FilmFormat &format : filmFormats())
    for (const std::string &known : format.extensions)
      if (extension == known)
        return &format;
  return nullptr;
}

std::string filmExtensionList() {
  std::string list;
  for (const FilmFormat &format : filmFormats())
    for (const std::string &extension : format.extensions)
      list += (list.empty() ? "" : ", ") + extension;
  return list;
}

std::string filmFormatList() {
  std::string list;
  for (const FilmFormat &format : filmFormats())
    list += (list.empty() ? "" : ", ") + format.name;
  return list;
}

// Gives a format with an empty message, or null with the reason. A path ending in .webm with "mkv"
// named is refused; one with no known extension takes whatever valid format is named.
FilmFormatChoice chooseFilmFormat(const std::string &path,
                                  const std::string &named) {
  const FilmFormat *byName = filmFormatOfName(path);
  if (!named.empty()) {
    const FilmFormat *format = filmFormatNamed(named);
    if (!format)
      return {nullptr, "--film-format takes one of " + filmFormatList()};
    // A name that says one format and an option that says another would
    // give a file that lies about what it holds.
    if (byName && byName != format)
      return {nullptr, "--film-format " + named +
                           " does not fit a film named " + printable(path) +
                           ", which is " + byName->name};
    return {format, {}};
  }
  if (byName)
    return {byName, {}};
  // With no extension to go by, standard output gets MP4, which needs no seeking.
  if (path == "-")
    return {&filmFormats().front(), {}};
  return {nullptr, "--film takes a name ending in one of " +
                       filmExtensionList() +
                       " (or --film-format for a stream)"};
}
