*ANSI31, ANSI Iron, Brick, Stone masonry
45, 0,0, 0,.125
*ANSI37,ANSI Lead, Zinc
45, 0,0, 0,.125
135, 0,0, 0,.125
