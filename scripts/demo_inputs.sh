# The demo's sample inputs, shared by scripts/demo and the test that keeps the
# guide's map picture true. Sourced, not run.

# make_demo_inputs DIR: boot2.bin (6000 bytes), app1.bin (20000), app2.bin
# (10000) and third.bin (5000) in DIR, each a line of text repeated with a NUL
# byte after each copy: binary files, as programs are (vantrel_image refuses a
# text file as a program unless told it is raw).
make_demo_inputs() {
    local dir="$1"
    mkdir -p "$dir"
    # sample TEXT SIZE: SIZE bytes of TEXT repeated, each copy ended by a NUL
    sample() { (set +o pipefail; yes "$1" | head -c "$2" | tr '\n' '\000'); }
    sample "boot2 sample" 6000 >"$dir/boot2.bin"
    sample "APP1 sample program" 20000 >"$dir/app1.bin"
    sample "APP2 sample program" 10000 >"$dir/app2.bin"
    sample "third image data" 5000 >"$dir/third.bin"
}
