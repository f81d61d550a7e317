#ifndef TESTS_SUPPORT_TEMP_FOLDER_H
#define TESTS_SUPPORT_TEMP_FOLDER_H

#include <string>
#include <vector>

/* A fresh folder under $TMPDIR (or /tmp) for one test's files, removed with
   all it holds when the object goes, also where a test took away write
   permission inside it. */
class TempFolder {
public:
	TempFolder();
	~TempFolder();

	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	const std::string& Path() const { return fPath; }
	/* The path of `name` inside the folder. */
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }
	/* The names in the folder, sorted, without "." and "..". */
	std::vector<std::string> Names() const;

private:
	std::string fPath;
};

#endif
