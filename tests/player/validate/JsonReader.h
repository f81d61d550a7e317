/*
 * Turns JSON text into a tree of JsonValue nodes by recursive descent and records where the first
 * failure happened. Read sets the cursor fAt to the start, _Value parses one value and calls
 * itself for array items and object members, and Read then accepts nothing but whitespace up to
 * the end. The helpers share fText, fAt and fError; each returns false on failure and its callers
 * pass that straight up.
 */
#ifndef TESTS_PLAYER_VALIDATE_JSON_READER_H
#define TESTS_PLAYER_VALIDATE_JSON_READER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/* A strict reader of JSON documents, for checking what the validator
   writes: any text that is not exactly one well-formed document fails. */
struct JsonValue {
	enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
	bool boolean = false;
	double number = 0;
	std::string text;
	std::vector<JsonValue> items;
	std::map<std::string, JsonValue> members;

	// A missing name yields a shared null value instead of an insertion or an exception, so
	// lookups can be chained: an absent member reads as 0, false or empty text. Use Has to tell
	// absent from null.
	const JsonValue& operator[](const std::string& name) const
	{
		static const JsonValue kMissing;
		auto found = members.find(name);
		return found != members.end() ? found->second : kMissing;
	}
	bool Has(const std::string& name) const { return members.count(name) != 0; }
};

class JsonReader {
public:
	// False, with Error() saying where, unless `text` is one document.
	bool Read(const std::string& text, JsonValue* value)
	{
		fText = text;
		fAt = 0;
		fError.clear();
		if (!_Value(value, 0))
			return false;
		_Space();
		// For "{} {}" the first object ends at byte 2, _Space moves to byte 3, and the read fails
		// there.
		if (fAt != fText.size())
			return _Fail("text after the document");
		return true;
	}

	const std::string& Error() const { return fError; }

private:
	bool _Fail(const std::string& what)
	{
		// The first failure wins, so the message keeps the innermost cause and its offset.
		if (fError.empty())
			fError = what + " at byte " + std::to_string(fAt);
		return false;
	}

	void _Space()
	{
		// strchr also finds the terminating zero of its set, so a zero byte in the text needs its
		// own test or it would count as whitespace.
		while (fAt < fText.size() && strchr(" \t\r\n", fText[fAt]) != NULL && fText[fAt] != 0)
			fAt++;
	}

	bool _Literal(const char* word)
	{
		size_t length = strlen(word);
		if (fText.compare(fAt, length, word) != 0)
			return _Fail(std::string("expected ") + word);
		fAt += length;
		return true;
	}

	static void _Utf8(uint32_t code, std::string* out)
	{
		// Four hex digits give at most 0xffff, so three bytes are enough. For example 0xe9 becomes
		// 0xc3 0xa9, and 0x20ac becomes 0xe2 0x82 0xac.
		if (code < 0x80) {
			*out += (char)code;
		} else if (code < 0x800) {
			*out += (char)(0xc0 | (code >> 6));
			*out += (char)(0x80 | (code & 0x3f));
		} else {
			*out += (char)(0xe0 | (code >> 12));
			*out += (char)(0x80 | ((code >> 6) & 0x3f));
			*out += (char)(0x80 | (code & 0x3f));
		}
	}

	bool _String(std::string* out)
	{
		if (fAt >= fText.size() || fText[fAt] != '"')
			return _Fail("expected a string");
		fAt++;
		while (fAt < fText.size()) {
			// The cast keeps bytes of 0x80 and above from turning negative where char is signed;
			// they would then fail the control character test below.
			unsigned char c = (unsigned char)fText[fAt++];
			if (c == '"')
				return true;
			if (c < 0x20)
				return _Fail("a raw control character in a string");
			if (c != '\\') {
				*out += (char)c;
				continue;
			}
			if (fAt >= fText.size())
				break;
			char escape = fText[fAt++];
			switch (escape) {
				case '"':
					*out += '"';
					break;
				case '\\':
					*out += '\\';
					break;
				case '/':
					*out += '/';
					break;
				case 'b':
					*out += '\b';
					break;
				case 'f':
					*out += '\f';
					break;
				case 'n':
					*out += '\n';
					break;
				case 'r':
					*out += '\r';
					break;
				case 't':
					*out += '\t';
					break;
				case 'u': {
					if (fAt + 4 > fText.size())
						return _Fail("a cut \\u escape");
					std::string hex = fText.substr(fAt, 4);
					char* end = NULL;
					unsigned long code = strtoul(hex.c_str(), &end, 16);
					// strtoul stops at a character that is no hex digit, as in "12g4", which
					// leaves end short of the four.
					if (end != hex.c_str() + 4)
						return _Fail("a bad \\u escape");
					fAt += 4;
					_Utf8((uint32_t)code, out);
					break;
				}
				default:
					return _Fail("an unknown escape");
			}
		}
		return _Fail("an unterminated string");
	}

	bool _Value(JsonValue* value, int depth)
	{
		// The outermost value has depth 0, so a value inside 64 containers is still read and one
		// inside 65 is refused. This bounds the recursion.
		if (depth > 64)
			return _Fail("nesting too deep");
		_Space();
		if (fAt >= fText.size())
			return _Fail("expected a value");
		char c = fText[fAt];
		if (c == '{') {
			value->kind = JsonValue::kObject;
			fAt++;
			_Space();
			if (fAt < fText.size() && fText[fAt] == '}') {
				fAt++;
				return true;
			}
			for (;;) {
				_Space();
				std::string name;
				if (!_String(&name))
					return false;
				// A std::map would silently keep one of two equal names, so the repeat is caught
				// before the member is made.
				if (value->members.count(name) != 0)
					return _Fail("a repeated member " + name);
				_Space();
				if (fAt >= fText.size() || fText[fAt] != ':')
					return _Fail("expected ':'");
				fAt++;
				if (!_Value(&value->members[name], depth + 1))
					return false;
				_Space();
				if (fAt < fText.size() && fText[fAt] == ',') {
					// After a comma the loop asks for another name, so a trailing comma as in
					// {"a":1,} fails with "expected a string".
					fAt++;
					continue;
				}
				if (fAt < fText.size() && fText[fAt] == '}') {
					fAt++;
					return true;
				}
				return _Fail("expected ',' or '}'");
			}
		}
		if (c == '[') {
			value->kind = JsonValue::kArray;
			fAt++;
			_Space();
			if (fAt < fText.size() && fText[fAt] == ']') {
				fAt++;
				return true;
			}
			for (;;) {
				value->items.emplace_back();
				// The item is parsed in place. The reference stays valid because the nested call
				// grows the item's own vectors, not this one.
				if (!_Value(&value->items.back(), depth + 1))
					return false;
				_Space();
				if (fAt < fText.size() && fText[fAt] == ',') {
					fAt++;
					continue;
				}
				if (fAt < fText.size() && fText[fAt] == ']') {
					fAt++;
					return true;
				}
				return _Fail("expected ',' or ']'");
			}
		}
		if (c == '"') {
			value->kind = JsonValue::kString;
			return _String(&value->text);
		}
		if (c == 't' || c == 'f') {
			value->kind = JsonValue::kBool;
			value->boolean = c == 't';
			return _Literal(c == 't' ? "true" : "false");
		}
		if (c == 'n')
			return _Literal("null");
		const char* start = fText.c_str() + fAt;
		char* end = NULL;
		value->kind = JsonValue::kNumber;
		value->number = strtod(start, &end);
		// strtod alone would also take "inf", "nan", "+1" or ".5"; the test on the first character
		// turns these away.
		if (end == start || (c != '-' && (c < '0' || c > '9')))
			return _Fail("expected a value");
		fAt += (size_t)(end - start);
		return true;
	}

	std::string fText;
	size_t fAt = 0;
	std::string fError;
};

#endif
