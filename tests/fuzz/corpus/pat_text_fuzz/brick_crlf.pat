*BRICK,Brick or masonry-type surface
0, 0,0, 0,.25
90, 0,0, .25,.25, .25,-.25
