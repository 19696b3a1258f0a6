-- The sprite bench scene for LÖVE, our measuring stick: no vsync, no audio.
function love.conf(t)
    t.identity = "render_sprites_bench"
    t.window.title = "render_sprites (love)"
    t.window.width = 960
    t.window.height = 640
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
