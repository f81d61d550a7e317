#include "display/X11Resources.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace kit {

namespace {

/* The value of the resource named exactly `name` in the database's text: lines of
   "name: value", the colon maybe surrounded by blanks. A later line overrides an earlier. */
bool FindResource(const char* resources, const char* name, std::string* value)
{
	bool found = false;
	size_t nameLength = strlen(name);
	const char* line = resources;
	while (*line != '\0') {
		const char* end = strchr(line, '\n');
		if (end == NULL)
			end = line + strlen(line);
		const char* at = line;
		while (at < end && (*at == ' ' || *at == '\t'))
			at++;
		if ((size_t)(end - at) > nameLength && strncmp(at, name, nameLength) == 0) {
			const char* colon = at + nameLength;
			while (colon < end && (*colon == ' ' || *colon == '\t'))
				colon++;
			if (colon < end && *colon == ':') {
				const char* first = colon + 1;
				while (first < end && (*first == ' ' || *first == '\t'))
					first++;
				value->assign(first, (size_t)(end - first));
				found = true;
			}
		}
		line = *end == '\0' ? end : end + 1;
	}
	return found;
}

} // namespace

int32 ScaleForResources(const char* resources)
{
	if (resources == NULL)
		return 1;
	std::string value;
	if (!FindResource(resources, "Xft.dpi", &value))
		return 1;
	char* end = NULL;
	double dpi = strtod(value.c_str(), &end);
	if (end == value.c_str())
		return 1;
	// Trailing blanks only: "144abc" is not a number of dots.
	while (*end == ' ' || *end == '\t' || *end == '\r')
		end++;
	if (*end != '\0')
		return 1;
	return dpi >= kDenseDpi ? 2 : 1;
}

} // namespace kit
