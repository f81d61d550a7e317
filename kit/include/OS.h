#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

/* Kernel services: counting semaphores, threads' identities and the clocks. */

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT (9223372036854775807LL)

typedef int32 sem_id;
typedef int32 thread_id;
typedef int32 team_id;

enum {
	B_CAN_INTERRUPT = 0x01,
	B_CHECK_PERMISSION = 0x04,
	B_KILL_CAN_INTERRUPT = 0x20,
	B_DO_NOT_RESCHEDULE = 0x02,
	B_RELEASE_ALL = 0x08,
	B_RELEASE_IF_WAITING_ONLY = 0x10,

	B_TIMEOUT = 0x8,
	B_RELATIVE_TIMEOUT = 0x8,
	B_ABSOLUTE_TIMEOUT = 0x10
};

#define B_IDLE_PRIORITY 0
#define B_LOWEST_ACTIVE_PRIORITY 1
#define B_LOW_PRIORITY 5
#define B_NORMAL_PRIORITY 10
#define B_DISPLAY_PRIORITY 15
#define B_URGENT_DISPLAY_PRIORITY 20
#define B_REAL_TIME_DISPLAY_PRIORITY 100
#define B_URGENT_PRIORITY 110
#define B_REAL_TIME_PRIORITY 120

typedef struct sem_info {
	sem_id sem;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	int32 count;
	thread_id latest_holder;
} sem_info;

#ifdef __cplusplus
extern "C" {
#endif

/* Semaphores. Ids are positive and never reused within a process. A call on
   a deleted or unknown id answers B_BAD_SEM_ID; deleting a semaphore wakes
   every thread waiting on it, and each of them returns B_BAD_SEM_ID. */
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id id);
status_t acquire_sem(sem_id id);
status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id id);
status_t release_sem_etc(sem_id id, int32 count, uint32 flags);
/* The count, less one for each thread waiting: -2 means two threads wait. */
status_t get_sem_count(sem_id id, int32* threadCount);
status_t _get_sem_info(sem_id id, sem_info* info, size_t size);
#define get_sem_info(sem, info) _get_sem_info((sem), (info), sizeof(*(info)))

/* Threads. find_thread(NULL) is the calling thread's id; every thread gets
   one on first use, kit threads and others alike. */
thread_id find_thread(const char* name);
status_t snooze(bigtime_t microseconds);

/* Clocks, in microseconds. system_time() is monotonic, counted from an
   arbitrary point at start-up. real_time_clock_usecs() is the wall clock,
   since 1 January 1970, unless a host has set it (see KitHost.h). */
bigtime_t system_time(void);
bigtime_t real_time_clock_usecs(void);
uint32 real_time_clock(void);

#ifdef __cplusplus
}
#endif

#endif
