/*
 * Picks an add-on's identity, library names and imports out of addon.xml with regular expressions.
 * readManifest loads the file and hands its text to parseManifest, which has elements find the
 * tags of one name and attributesOf turn each into a map of unescaped values. Nesting is not
 * looked at, so an element counts wherever it stands.
 */
#include "AddonManifest.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace host
{
namespace
{
using Attributes = std::map<std::string, std::string>;

std::string unescape(std::string value)
{
  // The ampersand comes last, so that an escaped one cannot form a new entity: "&amp;lt;" becomes
  // "&lt;" and not "<".
  static const std::pair<const char*, const char*> entities[] = {
    {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  // Searching on from one past the inserted character keeps it from being read again: "&amp;amp;"
  // ends as "&amp;".
  for (const auto& [entity, character] : entities)
    for (size_t at = value.find(entity); at != std::string::npos; at = value.find(entity, at + 1))
      value.replace(at, std::char_traits<char>::length(entity), character);
  return value;
}

Attributes attributesOf(const std::string& tag)
{
  static const std::regex attribute(R"re(([A-Za-z_][-\w.:]*)\s*=\s*(?:"([^"]*)"|'([^']*)'))re");
  Attributes found;
  // Group 2 counts as matched for an empty "" too. Of a repeated attribute the last value stays.
  for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
    found[(*it)[1]] = unescape((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
  return found;
}

// The attributes of every element of that name, in document order.
std::vector<Attributes> elements(const std::string& text, const std::string& name)
{
  // After the name must come whitespace, a slash or the closing bracket, so "addon" does not match
  // an element called "addons".
  const std::regex element("<" + name + R"((\s[^>]*)?/?>)");
  std::vector<Attributes> found;
  for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
    found.push_back(attributesOf((*it)[1]));
  return found;
}
} // namespace

// A few elements and attributes of a file our build generates are all that is read, here and on
// Windows alike, so a small reader does instead of an XML library.
AddonManifest parseManifest(const std::string& text, const std::string& where)
{
  // Removed first, so that a commented-out import or library is not read. The class [\s\S] spans
  // line breaks, and the lazy *? stops at the first end mark.
  static const std::regex comment("<!--[\\s\\S]*?-->");
  const std::string content = std::regex_replace(text, comment, "");

  const std::vector<Attributes> addon = elements(content, "addon");
  if (addon.empty())
    throw std::runtime_error(where + " has no <addon> element");
  const auto value = [](const Attributes& attributes, const char* name)
  {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second;
  };

  AddonManifest manifest;
  manifest.id = value(addon.front(), "id");
  manifest.name = value(addon.front(), "name");
  manifest.version = value(addon.front(), "version");
  // When several extensions name the same library attribute, the last one wins.
  for (const Attributes& extension : elements(content, "extension"))
    for (const auto& [name, file] : extension)
      if (name.rfind("library_", 0) == 0)
        manifest.libraries[name] = file;
  for (const Attributes& import : elements(content, "import"))
    if (import.count("addon"))
      manifest.imports.push_back({value(import, "addon"), value(import, "minversion"), value(import, "version")});
  return manifest;
}

AddonManifest readManifest(const std::string& addonDir)
{
  const std::string path = addonDir + "/addon.xml";
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return parseManifest(text.str(), path);
}

} // namespace host
