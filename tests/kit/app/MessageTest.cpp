/*
 * Checks the typed fields of a BMessage on the test's thread alone, with no looper involved.
 * Values go in under names and must come back with their type and order, a failed lookup must say
 * why it failed, and a copy must stay as it was when its source changes. Each test starts from
 * Sample(), so the indexes, counts and values expected further down follow from the order of the
 * Add calls there; a field added or moved changes them.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <Message.h>
#include <Point.h>
#include <Rect.h>

namespace {

BMessage Sample()
{
	BMessage message('smpl');
	static int marker = 0;
	// The marker is static, so the stored address still belongs to a live object after Sample
	// returns.
	message.AddPointer("pointer", &marker);
	message.AddBool("bool", true);
	message.AddInt8("int8", -7);
	message.AddInt8("int8", 9);
	message.AddInt32("int32", -123456);
	// Needs more than 32 bits: cut to its low 32 bits, 1LL << 40 would come back as 0.
	message.AddInt64("int64", 1LL << 40);
	message.AddFloat("float", 2.5f);
	message.AddString("string", "héllo");
	const uint8 raw[3] = {1, 0, 2};
	// The zero in the middle shows that the size counts, not a terminator: read as a string, the
	// data would end after one byte.
	message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw));
	return message;
}

}

TEST(MessageTest, FieldsKeepTypeValuesAndOrder)
{
	BMessage message = Sample();
	EXPECT_EQ(message.what, (uint32)'smpl');

	bool b = false;
	int8 i8 = 0;
	int32 i32 = 0;
	int64 i64 = 0;
	float f = 0;
	const char* s = NULL;
	void* p = NULL;
	EXPECT_EQ(message.FindBool("bool", &b), B_OK);
	EXPECT_TRUE(b);
	EXPECT_EQ(message.FindInt8("int8", &i8), B_OK);
	EXPECT_EQ(i8, -7);
	EXPECT_EQ(message.FindInt8("int8", 1, &i8), B_OK);
	EXPECT_EQ(i8, 9);
	EXPECT_EQ(message.FindInt32("int32", &i32), B_OK);
	EXPECT_EQ(i32, -123456);
	EXPECT_EQ(message.FindInt64("int64", &i64), B_OK);
	EXPECT_EQ(i64, 1LL << 40);
	EXPECT_EQ(message.FindFloat("float", &f), B_OK);
	EXPECT_EQ(f, 2.5f);
	EXPECT_EQ(message.FindString("string", &s), B_OK);
	EXPECT_STREQ(s, "héllo");
	EXPECT_EQ(message.FindPointer("pointer", &p), B_OK);
	EXPECT_NE(p, nullptr);

	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, 3);
	EXPECT_EQ(memcmp(data, "\1\0\2", 3), 0);

	const char* name;
	type_code type;
	int32 count;
	// Index 2 counts names, not values: pointer is 0, bool is 1, and int8 is 2 with its two
	// values. So the nine values added make eight names.
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 2, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "int8");
	EXPECT_EQ(type, (type_code)B_INT8_TYPE);
	EXPECT_EQ(count, 2);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 8);
	EXPECT_EQ(message.CountNames(B_INT8_TYPE), 1);
}

TEST(MessageTest, LookupsReportWhatIsWrong)
{
	BMessage message = Sample();
	int32 i32;
	int8 i8;
	const char* s;
	// The calls run while the table is filled, from top to bottom; the loop below only compares
	// the results they left.
	struct Case {
		const char* what;
		status_t got;
		status_t expected;
	} cases[] = {
		{"missing name", message.FindInt32("nothing", &i32), B_NAME_NOT_FOUND},
		{"wrong type", message.FindInt32("int8", &i32), B_BAD_TYPE},
		{"index past the end", message.FindInt8("int8", 2, &i8), B_BAD_INDEX},
		{"negative index", message.FindInt8("int8", -1, &i8), B_BAD_INDEX},
		{"null name", message.FindString(NULL, &s), B_BAD_VALUE},
		{"adding another type under a name", message.AddInt32("string", 1), B_BAD_TYPE},
		{"null string", message.AddString("s", NULL), B_BAD_VALUE},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.got, c.expected) << c.what;
	EXPECT_FALSE(message.HasInt32("nothing"));
}

TEST(MessageTest, CopiesAreDeepAndIndependent)
{
	BMessage original = Sample();
	BMessage copy(original);
	EXPECT_TRUE(copy.HasSameData(original));
	EXPECT_EQ(copy.what, original.what);

	// Both a changed value and a new name go into the original only, so shared field storage would
	// show in the copy.
	original.ReplaceInt32("int32", 5);
	original.AddInt32("added", 1);
	int32 value;
	EXPECT_EQ(copy.FindInt32("int32", &value), B_OK);
	EXPECT_EQ(value, -123456);
	EXPECT_FALSE(copy.HasInt32("added"));

	BMessage assigned(1);
	assigned = copy;
	EXPECT_TRUE(assigned.HasSameData(copy));
	assigned.MakeEmpty();
	EXPECT_TRUE(assigned.IsEmpty());
	EXPECT_FALSE(copy.IsEmpty());
}

TEST(MessageTest, NestedMessagesAndGeometryRoundTrip)
{
	BMessage inner = Sample();
	BMessage outer('outr');
	outer.AddMessage("inner", &inner);
	outer.AddPoint("point", BPoint(1.5f, -2));
	outer.AddRect("rect", BRect(1, 2, 3, 4));

	BMessage found;
	ASSERT_EQ(outer.FindMessage("inner", &found), B_OK);
	EXPECT_EQ(found.what, inner.what);
	EXPECT_TRUE(found.HasSameData(inner, false));
	BPoint point;
	BRect rect;
	EXPECT_EQ(outer.FindPoint("point", &point), B_OK);
	EXPECT_EQ(point, BPoint(1.5f, -2));
	EXPECT_EQ(outer.FindRect("rect", &rect), B_OK);
	EXPECT_EQ(rect, BRect(1, 2, 3, 4));
}
