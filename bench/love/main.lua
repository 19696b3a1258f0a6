-- Same scene as bench/render_sprites.cpp --window: N sprites from four disc
-- textures in four runs, each moving back and forth and spinning forever,
-- stepped by a fixed 1/30 s. Usage: love bench/love N SIZE FRAMES
-- Prints the mean frame time of FRAMES frames after 60 warm-up frames.

local n, size, frames = 1000, 6, 300
local sprites, images = {}, {}
local frame, t0 = 0, 0
local simTime = 0

-- The same generator as the C++ bench.
local seed = 12345
local function rnd()
    seed = (seed * 1103515245 + 12345) % 4294967296
    return math.floor(seed / 256) % 65536 / 65536
end

local function disc(px, r, g, b)
    local data = love.image.newImageData(px, px)
    data:mapPixel(function(x, y)
        local dx, dy = x + 0.5 - px / 2, y + 0.5 - px / 2
        if dx * dx + dy * dy > px * px / 4 then return 0, 0, 0, 0 end
        if y < math.floor(px / 4) then return 1, 1, 1, 1 end
        return r / 255, g / 255, b / 255, 1
    end)
    return love.graphics.newImage(data)
end

function love.load(args)
    n = tonumber(args[1]) or n
    size = tonumber(args[2]) or size
    frames = tonumber(args[3]) or frames
    images = { disc(size, 230, 60, 60), disc(size, 60, 200, 80), disc(size, 60, 90, 230), disc(size, 240, 200, 40) }
    for i = 0, n - 1 do
        local s = {}
        s.img = images[math.floor(i * 4 / n) + 1]
        s.x0 = 20 + rnd() * 920
        s.y0 = 20 + rnd() * 600
        s.dx = (rnd() - 0.5) * 80
        s.dy = (rnd() - 0.5) * 80
        s.period = 1 + rnd()
        s.x, s.y, s.r = s.x0, s.y0, 0
        sprites[#sprites + 1] = s
    end
end

function love.update()
    simTime = simTime + 1 / 30
    for i = 1, #sprites do
        local s = sprites[i]
        -- Out and back: a triangle wave of the move; a full turn per cycle.
        local cycle = (simTime % (2 * s.period)) / s.period
        local k = cycle < 1 and cycle or 2 - cycle
        s.x = s.x0 + s.dx * k
        s.y = s.y0 + s.dy * k
        s.r = (simTime % (2 * s.period)) / (2 * s.period) * 2 * math.pi
    end
end

function love.draw()
    local half = size / 2
    for i = 1, #sprites do
        local s = sprites[i]
        love.graphics.draw(s.img, s.x, s.y, s.r, 1, 1, half, half)
    end
    frame = frame + 1
    if frame == 60 then
        t0 = love.timer.getTime()
    elseif frame == 60 + frames then
        local ms = (love.timer.getTime() - t0) * 1000 / frames
        print(string.format("love n=%d px=%d frame_ms=%.3f", n, size, ms))
        io.stdout:flush()
        love.event.quit()
    end
end
