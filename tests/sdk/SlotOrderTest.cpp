#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <VisualizationPlugin.h>

namespace {

/* The slot in the table of virtual operations that a pointer to a virtual
   member names. In the ABI of today's compilers on x86-64 such a pointer
   holds one plus the byte offset of the slot. */
template <typename Member>
int SlotOf(Member member)
{
	uintptr_t raw;
	static_assert(sizeof(member) >= sizeof(raw), "a member pointer holds at least a word");
	memcpy(&raw, &member, sizeof(raw));
	EXPECT_EQ(raw % sizeof(void*), 1u) << "not a virtual member";
	return (int)((raw - 1) / sizeof(void*));
}

/* Each operation records which one it is, so that calling through a raw slot
   shows what the slot holds. */
class Recorder : public VisualizationPlugin {
public:
	bool Init() override { return Mark(2); }
	void Cleanup() override { Mark(3); }
	bool About(bool) override { return Mark(4); }
	bool Prefs(bool) override { return Mark(5); }
	uint32 GetFlags() override { return Mark(6); }
	void SongInfo(const SongInfoStruct*) override { Mark(7); }
	bool Render(const VisAudioInfoStruct*) override { return Mark(8); }
	bool Draw(VisGUIInfoStruct*) override { return Mark(9); }

	int called = -1;

private:
	bool Mark(int slot)
	{
		called = slot;
		return true;
	}
};

}

TEST(SlotOrderTest, OperationsStandInTheirTableOrder)
{
	// Slots 0 and 1 are the destructor's two entries.
	EXPECT_EQ(SlotOf(&VisualizationPlugin::Init), 2);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::Cleanup), 3);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::About), 4);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::Prefs), 5);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::GetFlags), 6);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::SongInfo), 7);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::Render), 8);
	EXPECT_EQ(SlotOf(&VisualizationPlugin::Draw), 9);
}

TEST(SlotOrderTest, AHostCallingThroughTheRawTableReachesEachOperation)
{
	Recorder recorder;
	VisualizationPlugin* plugin = &recorder;
	void** table = *reinterpret_cast<void***>(plugin);
	typedef void (*AnyOperation)(VisualizationPlugin*, intptr_t);
	for (int slot = 2; slot <= 9; slot++) {
		recorder.called = -1;
		reinterpret_cast<AnyOperation>(table[slot])(plugin, 0);
		EXPECT_EQ(recorder.called, slot);
	}
	// The fields follow the table pointer.
	EXPECT_EQ(reinterpret_cast<char*>(static_cast<VisualizationPluginFields*>(plugin))
			- reinterpret_cast<char*>(plugin),
		(ptrdiff_t)sizeof(void*));
}
