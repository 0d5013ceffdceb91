"""The outside peer of the SHX layout benchmark: ezdxf rendering the same texts.

    /usr/bin/python3 ezdxf_shx_compare.py FONT [COUNT [RESULT_FILE]]

Loads FONT with ezdxf.shapefile.shx_load and renders COUNT texts (default 2000) of 40 printable
ASCII characters, made by the same 64-bit LCG as the benchmark program, with
ShapeFile.render_text. Prints characters/s and path segments/s; with RESULT_FILE it also writes
"items N" (characters) and "seconds S" (for all texts) there, interpreter start-up excluded.
"""
import sys
import time

from ezdxf.shapefile import shx_load

TEXT_LENGTH = 40
MASK = (1 << 64) - 1


def bench_texts(count):
    x = 0x2545F4914F6CDD1D
    texts = []
    for _ in range(count):
        chars = []
        for _ in range(TEXT_LENGTH):
            x = (x * 6364136223846793005 + 1442695040888963407) & MASK
            chars.append(chr(32 + (x >> 33) % 95))
        texts.append("".join(chars))
    return texts


def main():
    with open(sys.argv[1], "rb") as source:
        font = shx_load(source.read())
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    texts = bench_texts(count)
    start = time.perf_counter()
    segments = 0
    for text in texts:
        segments += len(font.render_text(text))
    seconds = time.perf_counter() - start
    characters = count * TEXT_LENGTH
    print(f"ezdxf render_text: {characters / seconds:.0f} characters/s, "
          f"{segments / seconds:.0f} segments/s")
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w", encoding="ascii") as result:
            result.write(f"items {characters}\nseconds {seconds!r}\n")


if __name__ == "__main__":
    main()
