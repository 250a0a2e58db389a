/* A stand-in for the ALSA sequencer on machines without one (containers, CI): loaded with
 * LD_PRELOAD, it answers every call Qtractor makes on a sequencer handle as an empty sequencer
 * would, so its audio engine starts on JACK alone. The calls on info records go to the real
 * library, which needs no device for them. For screenshots only; nothing ships it. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

/* Nothing in the stub writes to the pipe, so its read end stays quiet under poll. The write end
   has to stay open for as long as the handle lives: once it is closed, poll reports a hang-up on
   the read end and wakes the caller. */
struct fake_seq { int pipe_fds[2]; };

/* The handle given out is a fake_seq behind the library's opaque type. The real library must not
   be handed this pointer, since it would read its own structure there. */
int snd_seq_open (snd_seq_t** seq, const char* name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    struct fake_seq* s = calloc (1, sizeof *s);
    if (s == NULL || pipe (s->pipe_fds) != 0)
        return -ENOMEM;
    *seq = (snd_seq_t*) s;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    /* Both pipe ends and the memory go together, so neither the handle nor the descriptor from the
       poll call may be used afterwards. */
    struct fake_seq* s = (struct fake_seq*) seq;
    close (s->pipe_fds[0]);
    close (s->pipe_fds[1]);
    free (s);
    return 0;
}

/* A descriptor that never becomes readable: no event ever arrives. */
int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { (void) seq; (void) events; return 1; }
int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    /* Fills at most one entry, in step with the count of 1 above, and returns how many it filled:
       0 when the caller has no room. */
    if (space < 1)
        return 0;
    pfds[0].fd = ((struct fake_seq*) seq)->pipe_fds[0];
    /* Keeps the read bit alone: a request for POLLIN | POLLOUT becomes POLLIN, and a request for
       POLLOUT becomes 0. */
    pfds[0].events = (short) (events & POLLIN);
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_client_id (snd_seq_t* seq) { (void) seq; return 128; }
int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { (void) seq; (void) name; return 0; }
/* Each call returns queue 0, which does no harm because the queue calls here ignore the number
   they get. */
int snd_seq_alloc_queue (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_free_queue (snd_seq_t* seq, int q) { (void) seq; (void) q; return 0; }
int snd_seq_control_queue (snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{ (void) seq; (void) q; (void) type; (void) value; (void) ev; return 0; }
/* The counter is shared by all handles and gives 0, 1, 2 and so on. Deleting a port does not free
   its number, so two ports don't get the same id. */
int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{ (void) seq; (void) name; (void) caps; (void) type; static int next = 0; return next++; }
int snd_seq_delete_simple_port (snd_seq_t* seq, int port) { (void) seq; (void) port; return 0; }
int snd_seq_drain_output (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_input (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_output (snd_seq_t* seq) { (void) seq; return 0; }
/* Returns at once with "try again", even if the caller asked for a blocking handle. The event
   pointer is cleared, so no stale event is picked up. */
int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** ev) { (void) seq; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { (void) seq; (void) fetch; return 0; }
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq; (void) ev; return 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq; (void) ev; return 0; }
/* The info record is left as the caller passed it; the negative result says that it holds nothing
   new. */
int snd_seq_get_any_client_info (snd_seq_t* seq, int c, snd_seq_client_info_t* i) { (void) seq; (void) c; (void) i; return -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t* seq, int c, int p, snd_seq_port_info_t* i) { (void) seq; (void) c; (void) p; (void) i; return -ENOENT; }
int snd_seq_get_port_info (snd_seq_t* seq, int p, snd_seq_port_info_t* i) { (void) seq; (void) p; (void) i; return -ENOENT; }
int snd_seq_set_port_info (snd_seq_t* seq, int p, snd_seq_port_info_t* i) { (void) seq; (void) p; (void) i; return 0; }
int snd_seq_get_queue_status (snd_seq_t* seq, int q, snd_seq_queue_status_t* s) { (void) seq; (void) q; (void) s; return 0; }
int snd_seq_get_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* t) { (void) seq; (void) q; (void) t; return 0; }
int snd_seq_set_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* t) { (void) seq; (void) q; (void) t; return 0; }
int snd_seq_set_queue_timer (snd_seq_t* seq, int q, snd_seq_queue_timer_t* t) { (void) seq; (void) q; (void) t; return 0; }
/* A caller that steps through clients until a negative result stops at its first step. The port
   and subscriber queries below end in the same way. */
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* i) { (void) seq; (void) i; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* i) { (void) seq; (void) i; return -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* s) { (void) seq; (void) s; return -ENOENT; }
int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* r) { (void) seq; (void) r; return 0; }
int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* s) { (void) seq; (void) s; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* s) { (void) seq; (void) s; return 0; }
