/*
 * Keeps a message as a command code plus a list of named, typed fields whose items are plain byte
 * strings. The typed Add calls go through AddData, which keeps one field per name, and the lookups
 * end in _Find, which hands out pointers into the message's own storage. Those pointers are good
 * only until the message is next changed or destroyed. Nested messages are flattened to bytes on
 * the way in and parsed back on the way out.
 */
#include <Message.h>

#include <stdio.h>
#include <string.h>

#include <Point.h>
#include <Rect.h>

#include "app/MessageData.h"

namespace kit {

// Scans from the front and compares whole names. name must not be NULL, since std::string cannot
// be compared with it; the callers rule that out first. The pointer returned aims into the vector
// and dies when a field is added or removed.
MessageField* MessageData::Find(const char* name)
{
	for (auto& field : fields) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

const MessageField* MessageData::Find(const char* name) const
{
	return const_cast<MessageData*>(this)->Find(name);
}

}

BMessage::BMessage() : what(0), fData(new kit::MessageData), fReplyTo(NULL), fDelivered(false)
{
}

BMessage::BMessage(uint32 command)
	: what(command), fData(new kit::MessageData), fReplyTo(NULL), fDelivered(false)
{
}

// Copies the fields themselves, so either message can change or be destroyed without touching the
// other. The reply handler is copied as a bare pointer and is not owned.
BMessage::BMessage(const BMessage& other)
	: what(other.what), fData(new kit::MessageData(*other.fData)), fReplyTo(other.fReplyTo),
	  fDelivered(false)
{
}

BMessage::~BMessage()
{
	delete fData;
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Without this test, assigning a message to itself would clear fDelivered.
	if (this != &other) {
		what = other.what;
		*fData = *other.fData;
		fReplyTo = other.fReplyTo;
		fDelivered = false;
	}
	return *this;
}

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	// seen counts only the fields that match the type. With an int32 "a", a string "b" and an
	// int32 "c", B_INT32_TYPE and index 1 pass over "a" (seen goes from 0 to 1), skip "b" and stop
	// at "c".
	int32 seen = 0;
	for (const auto& field : fData->fields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
		if (nameFound != NULL)
			*nameFound = field.name.c_str();
		if (typeFound != NULL)
			*typeFound = field.type;
		if (countFound != NULL)
			*countFound = (int32)field.items.size();
		return B_OK;
	}
	// B_BAD_INDEX means the type exists but has too few fields. An empty message gives B_BAD_TYPE
	// even for B_ANY_TYPE.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	return GetInfo(
		typeRequested, index, const_cast<const char**>(nameFound), typeFound, countFound);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	const kit::MessageField* field = name != NULL ? fData->Find(name) : nullptr;
	if (field == nullptr) {
		if (countFound != NULL)
			*countFound = 0;
		return name == NULL ? B_BAD_VALUE : B_NAME_NOT_FOUND;
	}
	if (typeFound != NULL)
		*typeFound = field->type;
	if (countFound != NULL)
		*countFound = (int32)field->items.size();
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	const kit::MessageField* field = name != NULL ? fData->Find(name) : nullptr;
	if (field == nullptr)
		return name == NULL ? B_BAD_VALUE : B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (fixedSize != NULL)
		*fixedSize = field->fixedSize;
	return B_OK;
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const auto& field : fData->fields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fData->fields.empty();
}

status_t BMessage::MakeEmpty()
{
	fData->fields.clear();
	return B_OK;
}

// Compares names, types and item bytes, not what, the reply handler or the fixed-size flags. Items
// within a field must match in order even when field order is ignored.
bool BMessage::HasSameData(const BMessage& other, bool ignoreFieldOrder, bool deep) const
{
	(void)deep;
	// With equal counts and names unique on both sides, as AddData keeps them, finding each of our
	// fields in the other message is enough; no reverse search is needed.
	if (fData->fields.size() != other.fData->fields.size())
		return false;
	for (size_t i = 0; i < fData->fields.size(); i++) {
		const kit::MessageField& mine = fData->fields[i];
		const kit::MessageField* theirs =
			ignoreFieldOrder ? other.fData->Find(mine.name.c_str()) : &other.fData->fields[i];
		if (theirs == nullptr || theirs->name != mine.name || theirs->type != mine.type
			|| theirs->items != mine.items) {
			return false;
		}
	}
	return true;
}

void BMessage::PrintToStream() const
{
	// The code is split into four characters, highest byte first: 0x41424344 prints as ABCD.
	uint32 code = what;
	printf("BMessage('%c%c%c%c') {\n", (char)(code >> 24), (char)(code >> 16), (char)(code >> 8),
		(char)code);
	for (const auto& field : fData->fields) {
		uint32 type = field.type;
		printf("  %s, type '%c%c%c%c', %zu item(s)\n", field.name.c_str(), (char)(type >> 24),
			(char)(type >> 16), (char)(type >> 8), (char)type, field.items.size());
	}
	printf("}\n");
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	for (auto it = fData->fields.begin(); it != fData->fields.end(); ++it) {
		if (it->name == name) {
			fData->fields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	kit::MessageField* field = name != NULL ? fData->Find(name) : nullptr;
	if (field == nullptr)
		return name == NULL ? B_BAD_VALUE : B_NAME_NOT_FOUND;
	if (index < 0 || index >= (int32)field->items.size())
		return B_BAD_INDEX;
	// Later items move down by one: after index 0 of three is removed, the old index 1 answers to
	// 0. A loop that removes several should run from the highest index.
	field->items.erase(field->items.begin() + index);
	// A field that loses its last item goes too, so CountNames and IsEmpty stop reporting it. The
	// field pointer must not be used after that.
	if (field->items.empty())
		RemoveName(name);
	return B_OK;
}

BHandler* BMessage::ReturnAddress() const
{
	return fReplyTo;
}

bool BMessage::WasDelivered() const
{
	return fDelivered;
}

bool BMessage::IsSourceWaiting() const
{
	return false;
}

// Appends one item, making the field on first use. B_ANY_TYPE is refused because lookups take it
// as a wildcard. isFixedSize counts only when the field is made; later adds leave the flag as it
// was.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 count)
{
	(void)count;
	if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	kit::MessageField* field = fData->Find(name);
	if (field == nullptr) {
		fData->fields.push_back(kit::MessageField{name, type, isFixedSize, {}});
		// The pointer is taken after push_back, which may move all the fields.
		field = &fData->fields.back();
	} else if (field->type != type) {
		return B_BAD_TYPE;
	}
	field->items.emplace_back(static_cast<const char*>(data), (size_t)numBytes);
	return B_OK;
}

// Serves both FindData calls and HasData. The checks run from name to type to index, and the first
// that fails picks the error; data and numBytes are written only on success.
status_t BMessage::_Find(
	const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const kit::MessageField* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= (int32)field->items.size())
		return B_BAD_INDEX;
	const std::string& item = field->items[index];
	if (data != NULL)
		*data = item.data();
	if (numBytes != NULL)
		*numBytes = (ssize_t)item.size();
	return B_OK;
}

status_t BMessage::FindData(
	const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
	return _Find(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(
	const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const
{
	return _Find(name, type, index, data, numBytes);
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	return _Find(name, type, index, NULL, NULL) == B_OK;
}

status_t BMessage::ReplaceData(
	const char* name, type_code type, int32 index, const void* data, ssize_t numBytes)
{
	if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0))
		return B_BAD_VALUE;
	kit::MessageField* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// B_ANY_TYPE is no wildcard here, unlike in _Find: the caller must name the field's own type.
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= (int32)field->items.size())
		return B_BAD_INDEX;
	field->items[index].assign(static_cast<const char*>(data), (size_t)numBytes);
	return B_OK;
}

// Fixed-size values are stored as their bytes; a lookup checks the size too.
namespace {

template <typename T>
status_t FindValue(const BMessage& message, const char* name, type_code type, int32 index, T* value)
{
	const void* data;
	ssize_t size;
	status_t status = message.FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// Catches items stored through AddData with the right type code but another length, such as 8
	// bytes under B_INT32_TYPE, before memcpy reads sizeof(T) bytes.
	if (size != (ssize_t)sizeof(T))
		return B_BAD_DATA;
	// Copied with memcpy, not read through a cast, because the stored bytes need not be aligned
	// for T.
	if (value != NULL)
		memcpy(value, data, sizeof(T));
	return B_OK;
}

}

#define KIT_MESSAGE_VALUE(Name, Type, Code)                                                        \
	status_t BMessage::Add##Name(const char* name, Type value)                                     \
	{                                                                                              \
		return AddData(name, Code, &value, sizeof(Type));                                          \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, Type* value) const                             \
	{                                                                                              \
		return FindValue(*this, name, Code, 0, value);                                             \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                \
	{                                                                                              \
		return FindValue(*this, name, Code, index, value);                                         \
	}

KIT_MESSAGE_VALUE(Bool, bool, B_BOOL_TYPE)
KIT_MESSAGE_VALUE(Int8, int8, B_INT8_TYPE)
KIT_MESSAGE_VALUE(UInt8, uint8, B_UINT8_TYPE)
KIT_MESSAGE_VALUE(Int16, int16, B_INT16_TYPE)
KIT_MESSAGE_VALUE(UInt16, uint16, B_UINT16_TYPE)
KIT_MESSAGE_VALUE(Int32, int32, B_INT32_TYPE)
KIT_MESSAGE_VALUE(UInt32, uint32, B_UINT32_TYPE)
KIT_MESSAGE_VALUE(Int64, int64, B_INT64_TYPE)
KIT_MESSAGE_VALUE(UInt64, uint64, B_UINT64_TYPE)
KIT_MESSAGE_VALUE(Float, float, B_FLOAT_TYPE)
KIT_MESSAGE_VALUE(Double, double, B_DOUBLE_TYPE)
KIT_MESSAGE_VALUE(Point, BPoint, B_POINT_TYPE)
KIT_MESSAGE_VALUE(Rect, BRect, B_RECT_TYPE)

#undef KIT_MESSAGE_VALUE

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindValue(*this, name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	return FindValue(*this, name, B_POINTER_TYPE, index, pointer);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// The terminating zero is stored too, so "abc" takes 4 bytes and FindString can hand out the
	// stored bytes as a C string.
	return AddData(name, B_STRING_TYPE, string, (ssize_t)strlen(string) + 1, false);
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_STRING_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Size 0 is tested first, or the index would be -1. The last byte is checked because AddData
	// can store B_STRING_TYPE bytes without a terminating zero.
	if (size == 0 || static_cast<const char*>(data)[size - 1] != '\0')
		return B_BAD_DATA;
	if (string != NULL)
		*string = static_cast<const char*>(data);
	return B_OK;
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	// A nested message is stored flat, as plain bytes: its command code, then
	// each field's name, type, size flag and items.
	std::string flat;
	// Integers go in as the machine holds them. A message with one int32 under "id" takes 4 bytes
	// for what, 4 + 2 + 4 + 1 + 4 for the field's head and 4 + 4 for the item, 27 in all.
	// FindMessage reads this same layout, so the two must change together.
	flat.append(reinterpret_cast<const char*>(&message->what), sizeof(message->what));
	for (const auto& field : message->fData->fields) {
		uint32 nameLength = (uint32)field.name.size();
		uint32 itemCount = (uint32)field.items.size();
		flat.append(reinterpret_cast<const char*>(&nameLength), sizeof(nameLength));
		flat.append(field.name);
		flat.append(reinterpret_cast<const char*>(&field.type), sizeof(field.type));
		flat.push_back(field.fixedSize ? 1 : 0);
		flat.append(reinterpret_cast<const char*>(&itemCount), sizeof(itemCount));
		for (const auto& item : field.items) {
			uint32 size = (uint32)item.size();
			flat.append(reinterpret_cast<const char*>(&size), sizeof(size));
			flat.append(item);
		}
	}
	// flat is complete before anything is added, so a message can be added to itself.
	return AddData(name, B_MESSAGE_TYPE, flat.data(), (ssize_t)flat.size(), false);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	if (message == NULL)
		return B_OK;

	const char* cursor = static_cast<const char*>(data);
	const char* end = cursor + size;
	// Copies the next bytes out and moves on, or returns false and stays put when too few are
	// left. Comparing with what remains avoids forming a pointer past the end.
	auto take = [&](void* out, size_t bytes) {
		if ((size_t)(end - cursor) < bytes)
			return false;
		memcpy(out, cursor, bytes);
		cursor += bytes;
		return true;
	};
	// Parsing fills a local message, so a bad item leaves the caller's message untouched.
	BMessage result;
	if (!take(&result.what, sizeof(result.what)))
		return B_BAD_DATA;
	// No field count is stored: fields follow until the bytes run out, so an item that holds just
	// what gives an empty message.
	while (cursor < end) {
		kit::MessageField field;
		uint32 nameLength, itemCount;
		char fixed;
		if (!take(&nameLength, sizeof(nameLength)) || (size_t)(end - cursor) < nameLength)
			return B_BAD_DATA;
		field.name.assign(cursor, nameLength);
		cursor += nameLength;
		if (!take(&field.type, sizeof(field.type)) || !take(&fixed, 1)
			|| !take(&itemCount, sizeof(itemCount))) {
			return B_BAD_DATA;
		}
		field.fixedSize = fixed != 0;
		// Nothing is reserved from itemCount; a count that is too large runs out of bytes and
		// fails with B_BAD_DATA.
		for (uint32 i = 0; i < itemCount; i++) {
			uint32 itemSize;
			if (!take(&itemSize, sizeof(itemSize)) || (size_t)(end - cursor) < itemSize)
				return B_BAD_DATA;
			field.items.emplace_back(cursor, itemSize);
			cursor += itemSize;
		}
		result.fData->fields.push_back(std::move(field));
	}
	*message = result;
	return B_OK;
}

// These look at name, type and index but not at the item's size, so Has can be true where Find
// returns B_BAD_DATA.
#define KIT_MESSAGE_HAS(Name, Code)                                                                \
	bool BMessage::Has##Name(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, Code, index);                                                         \
	}

KIT_MESSAGE_HAS(Bool, B_BOOL_TYPE)
KIT_MESSAGE_HAS(Int8, B_INT8_TYPE)
KIT_MESSAGE_HAS(Int32, B_INT32_TYPE)
KIT_MESSAGE_HAS(Int64, B_INT64_TYPE)
KIT_MESSAGE_HAS(Float, B_FLOAT_TYPE)
KIT_MESSAGE_HAS(String, B_STRING_TYPE)
KIT_MESSAGE_HAS(Pointer, B_POINTER_TYPE)

#undef KIT_MESSAGE_HAS

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	// Changes the first item only and never adds a missing field; the other typed Replace calls
	// below do the same.
	return ReplaceData(name, B_BOOL_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
	return ReplaceData(name, B_INT64_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceFloat(const char* name, float value)
{
	return ReplaceData(name, B_FLOAT_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// Counts the terminating zero as AddString does; without it FindString would refuse the item.
	return ReplaceData(name, B_STRING_TYPE, 0, string, (ssize_t)strlen(string) + 1);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplaceData(name, B_POINTER_TYPE, 0, &pointer, sizeof(pointer));
}
