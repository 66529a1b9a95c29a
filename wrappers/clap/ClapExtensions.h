#pragma once

#include <clap/plugin.h>
#include <clap/string-sizes.h>

// Extensions of the CLAP 1.x ABI that the installed headers predate. Layouts and ids follow the
// published ABI exactly; only what this module offers or asks the host for is declared.

#ifdef __cplusplus
extern "C"
{
#endif

    static const CLAP_CONSTEXPR char CLAP_EXT_TAIL[] = "clap.tail";

    typedef struct clap_plugin_tail
    {
        // Tail length in samples; INT32_MAX or more means an endless tail. [main-thread, audio-thread]
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    } clap_plugin_tail_t;

    static const CLAP_CONSTEXPR char CLAP_EXT_RENDER[] = "clap.render";

    enum
    {
        // Processing under real-time constraints, as a host plays.
        CLAP_RENDER_REALTIME = 0,
        // Processing as fast or as slowly as the plug-in needs: the host waits for each block.
        CLAP_RENDER_OFFLINE = 1,
    };
    typedef int32_t clap_plugin_render_mode;

    typedef struct clap_plugin_render
    {
        // True if the plug-in cannot process offline. [main-thread]
        bool (CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin_t* plugin);
        // False if the mode could not be applied. [main-thread]
        bool (CLAP_ABI* set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
    } clap_plugin_render_t;

    static const CLAP_CONSTEXPR char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t clap_posix_fd_flags_t;

    typedef struct clap_plugin_posix_fd_support
    {
        // Level-triggered: called while the descriptor stays ready. [main-thread]
        void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    } clap_plugin_posix_fd_support_t;

    typedef struct clap_host_posix_fd_support
    {
        bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags); // [main-thread]
        bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags); // [main-thread]
        bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd); // [main-thread]
    } clap_host_posix_fd_support_t;

    static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

    typedef struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];

        uint32_t input_port_count;
        uint32_t output_port_count;

        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;

        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    } clap_audio_ports_config_t;

    typedef struct clap_plugin_audio_ports_config
    {
        uint32_t (CLAP_ABI* count) (const clap_plugin_t* plugin); // [main-thread]
        bool (CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config); // [main-thread]
        bool (CLAP_ABI* select) (const clap_plugin_t* plugin, clap_id config_id); // [main-thread & !active]
    } clap_plugin_audio_ports_config_t;

#ifdef __cplusplus
}
#endif
