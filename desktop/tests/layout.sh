# The installed layout, for the install and package tests (sourced).

# The suite's programs this build has, windowed ones first.
suite_programs() {
    local program
    for program in talvorn tvupld tvdnload tvsendr tvrecvr; do
        [ -x "$1/bin/$program" ] && echo "$program"
    done
    return 0
}

# What an install of BUILD-DIR puts under its prefix: files and links, one
# relative path a line, sorted.
expected_layout() {
    local build=$1 program size library help picture
    {
        for program in $(suite_programs "$build"); do
            echo "bin/$program"
            echo "lib/talvorn/$program"
            case $program in
            talvorn | tvupld | tvdnload)
                echo "share/applications/$program.desktop"
                for size in 16 32 48 128; do
                    echo "share/icons/hicolor/${size}x$size/apps/$program.png"
                done
                ;;
            esac
        done
        for library in talvorn_platform talvorn_winsys talvorn_winsys_printer stgpool stddlgs relayh32; do
            echo "lib/talvorn/lib$library.so"
        done
        for help in TALVORN.HLP TVUPLD.HLP TVDNLOAD.HLP; do
            [ -f "$build/bin/$help" ] && echo "lib/talvorn/$help"
        done
        for program in talvorn tvupld tvdnload; do
            [ -d "$build/bin/$program-res" ] || continue
            for picture in "$build/bin/$program-res"/*; do
                echo "lib/talvorn/$program-res/$(basename "$picture")"
            done
        done
    } | LC_ALL=C sort
}

# The files and links under a prefix, in the same form.
installed_layout() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}
